#pragma once
// GameObject: a node of a scene with a name, a tag, an active flag, a parent, ordered
// children, a transform and components. The world owns every object; everyone else
// holds Ref<GameObject> handles, which read empty once the object is gone.
//
// Transform: local position, Euler rotation in degrees and local scale. The play plane
// is x, y; only the rotation about z turns things (x and y angles are carried but not
// applied). World position and rotation are derived through the parents.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/ref.h"

namespace zb {

class World;

class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  World& world() const { return *world_; }
  const Lifetime& lifetime() const { return lifetime_; }
  uint64_t id() const { return id_; }

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Deactivating an object disables every component below it (OnDisable, routines end);
  // activating it again enables them (Awake first if they never woke).
  void SetActive(bool active);

  GameObject* parent() const { return parent_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  // The i-th child, or nullptr when out of range. A child destroyed this frame keeps
  // its index until the end of the frame.
  GameObject* GetChild(int index) const;
  int GetSiblingIndex() const;
  GameObject* root();
  // Re-parents the object (nullptr: a root). With worldPositionStays the object keeps
  // its world position, rotation and scale.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  // Finds a descendant by a slash-separated path of names ("Panel/Title").
  GameObject* FindChild(std::string_view path) const;

  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) { localPosition_ = p; }
  Vec3 localEulerAngles() const { return localEuler_; }
  void SetLocalEulerAngles(Vec3 e) { localEuler_ = e; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) { localScale_ = s; }

  Vec3 position() const;
  void SetPosition(Vec3 world);
  // World Euler angles: z is the sum of the z angles along the parents.
  Vec3 eulerAngles() const;
  void SetEulerAngles(Vec3 world);
  float worldRotationZ() const;
  Vec3 lossyScale() const;
  // Local point -> world, and back.
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  // Moves by `delta` given along the object's own axes (rotation only, no scale).
  void Translate(Vec3 delta);
  // The object's own up axis (local +y) in world x, y.
  Vec3 up() const;

  // The world placement as one map, for passes that visit many objects (the renderer):
  // worked out at most once per pass number (World::NewPass), so objects below the same
  // parents share their parents' work. position, rotationZ and scale are what position(),
  // worldRotationZ() and lossyScale() give (the position within rounding); Apply maps a
  // local point to the world as TransformPoint does.
  struct WorldPose {
    float xx = 1, xy = 0, yx = 0, yy = 1;  // local (x, y) -> world (x, y), linear part
    float zScale = 1;
    Vec3 position{};
    float rotationZ = 0;
    Vec3 scale{1, 1, 1};
    Vec3 Apply(Vec3 p) const {
      return {xx * p.x + xy * p.y + position.x, yx * p.x + yy * p.y + position.y,
              position.z + zScale * p.z};
    }
  };
  const WorldPose& PoseInPass(uint64_t pass) const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  // Adds a component made elsewhere (templates).
  Component* AddComponent(std::unique_ptr<Component> c) { return Attach(std::move(c)); }

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  bool destroyPending() const { return destroyPending_; }

 private:
  friend class World;
  GameObject(World& world, std::string name, uint64_t id);
  Component* Attach(std::unique_ptr<Component> c);
  void RefreshActive(bool parentActive);

  World* world_;
  Lifetime lifetime_;
  uint64_t id_;
  std::string name_;
  std::string tag_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyPending_ = false;
  bool surviveSceneLoads_ = false;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_{};
  Vec3 localEuler_{};
  Vec3 localScale_{1, 1, 1};
  mutable uint64_t posePass_ = 0;
  mutable float poseAngle_ = 0, poseCos_ = 1, poseSin_ = 0;
  mutable WorldPose pose_;
};

// FieldVisitor's component references (declared in fields.h) need GameObject.
template <class T>
requires(!std::is_same_v<T, GameObject>) void FieldVisitor::Field(const char* name, Ref<T>& value) {
  GameObject* current = value ? &value->gameObject() : nullptr;
  ComponentRef(
      name, current,
      [](void* slot, GameObject* target) {
        *static_cast<Ref<T>*>(slot) = target ? Ref<T>(target->GetComponent<T>()) : Ref<T>();
      },
      &value);
}

template <class T>
requires(!std::is_same_v<T, GameObject>) void FieldVisitor::Field(const char* name,
                                                                  std::vector<Ref<T>>& value) {
  std::vector<GameObject*> current;
  for (auto& r : value)
    if (r) current.push_back(&r->gameObject());
  ComponentRefList(
      name, current,
      [](void* slot, std::vector<GameObject*>& targets) {
        auto& list = *static_cast<std::vector<Ref<T>>*>(slot);
        list.clear();
        for (auto* t : targets) list.push_back(t ? Ref<T>(t->GetComponent<T>()) : Ref<T>());
      },
      &value);
}

}  // namespace zb
