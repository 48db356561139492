/*
 * Keeps the scene tree, in which a parent owns its children and components, and objects without a
 * parent sit in the world's roots_. World position, rotation and scale are not stored but worked
 * out through the parents at each call; PoseInPass keeps its result for one pass number. Activity
 * is stored: activeInHierarchy_ is pushed down the tree by RefreshActive whenever an object's own
 * flag or its parent changes.
 */
#include "platform/game_object.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/world.h"

namespace zb {

GameObject::GameObject(World& world, std::string name, uint64_t id)
    : world_(&world), id_(id), name_(std::move(name)) {
  ++world_->objectCount_;
}

GameObject::~GameObject() {
  // Children go first so that their handles expire before ours.
  children_.clear();
  components_.clear();
  --world_->objectCount_;
}

GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

int GameObject::GetSiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : world_->roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

GameObject* GameObject::root() {
  GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

// Takes the first child with a matching name at each level and does not go back: with two children
// named "Panel" where just the second holds "Title", "Panel/Title" gives nullptr. An empty path
// gives the object itself.
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* at = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (auto& c : at->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(at);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::RefreshActive(bool parentActive) {
  bool now = parentActive && activeSelf_;
  // An unchanged result ends the walk, because everything below depends on this value and is
  // already up to date.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  world_->ObjectActivityChanged(*this, now);
  // Goes by index and rereads the size, so children appended by code that runs during the walk do
  // not invalidate the loop.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActive(now);
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // Starts at the new parent itself, so making an object its own parent is refused as well; a
  // cycle would make the walks up the parents endless.
  for (GameObject* p = parent; p; p = p->parent_)
    if (p == this) {
      LogWarning("cannot make \"" + name_ + "\" a child of its own descendant \"" + parent->name_ +
                 "\"");
      return;
    }
  // Read before parent_ changes, since all three are derived through the old parent.
  Vec3 pos = position(), euler = eulerAngles(), scale = lossyScale();

  ++world_->hierarchyVersion_;
  auto& from = parent_ ? parent_->children_ : world_->roots_;
  auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == this; });
  // Ownership is taken out of the list first; erasing a slot that still owned the object would
  // delete it in the middle of this call.
  std::unique_ptr<GameObject> self = std::move(*it);
  from.erase(it);
  parent_ = parent;
  (parent ? parent->children_ : world_->roots_).push_back(std::move(self));

  if (worldPositionStays) {
    SetPosition(pos);
    SetEulerAngles(euler);
    Vec3 ps = parent ? parent->lossyScale() : Vec3{1, 1, 1};
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    // World scale 2 under a parent of scale 4 is stored as 0.5. A parent scale of 0 has no
    // inverse, so 0 is stored.
    localScale_ = {div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z)};
  }
  RefreshActive(parent ? parent->activeInHierarchy_ : true);
}

Vec3 GameObject::TransformPoint(Vec3 p) const {
  Vec2 q = Rotate({p.x * localScale_.x, p.y * localScale_.y}, localEuler_.z);
  Vec3 out{q.x + localPosition_.x, q.y + localPosition_.y, localPosition_.z + p.z * localScale_.z};
  return parent_ ? parent_->TransformPoint(out) : out;
}

Vec3 GameObject::InverseTransformPoint(Vec3 w) const {
  // Undoes TransformPoint in reverse: the outermost parent first, then this object's position,
  // turn and scale.
  if (parent_) w = parent_->InverseTransformPoint(w);
  Vec2 q = Rotate({w.x - localPosition_.x, w.y - localPosition_.y}, -localEuler_.z);
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  return {div(q.x, localScale_.x), div(q.y, localScale_.y),
          div(w.z - localPosition_.z, localScale_.z)};
}

Vec3 GameObject::position() const {
  return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void GameObject::SetPosition(Vec3 w) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(w) : w;
}

float GameObject::worldRotationZ() const {
  return localEuler_.z + (parent_ ? parent_->worldRotationZ() : 0.0f);
}

Vec3 GameObject::eulerAngles() const {
  return {localEuler_.x, localEuler_.y, worldRotationZ()};
}

void GameObject::SetEulerAngles(Vec3 e) {
  // Only z adds up along the parents: a world angle of 90 under a parent turned by 30 is stored as
  // 60.
  localEuler_ = {e.x, e.y, e.z - (parent_ ? parent_->worldRotationZ() : 0.0f)};
}

Vec3 GameObject::lossyScale() const {
  if (!parent_) return localScale_;
  Vec3 p = parent_->lossyScale();
  return {p.x * localScale_.x, p.y * localScale_.y, p.z * localScale_.z};
}

void GameObject::Translate(Vec3 d) {
  Vec2 q = Rotate({d.x, d.y}, worldRotationZ());
  SetPosition(position() + Vec3{q.x, q.y, d.z});
}

Vec3 GameObject::up() const {
  return HeadingDirection(worldRotationZ());
}

// The first call in a pass fixes the pose, so a transform changed afterwards shows up at the next
// pass number. Pass numbers must not be 0: a new object's posePass_ is 0, and its untouched
// default pose would be returned. The reference points into the object and is overwritten by a
// later pass.
const GameObject::WorldPose& GameObject::PoseInPass(uint64_t pass) const {
  if (posePass_ == pass) return pose_;
  posePass_ = pass;
  WorldPose& p = pose_;
  // The local map: scale, then turn by the z angle (an unturned object stays exact).
  // The turn's cosine and sine are kept while the angle stays the same.
  if (localEuler_.z != poseAngle_) {
    poseAngle_ = localEuler_.z;
    float r = poseAngle_ * kDegToRad;
    poseCos_ = std::cos(r);
    poseSin_ = std::sin(r);
  }
  float c = poseCos_, s = poseSin_;
  // With a turn of 90 degrees and scale 2, lxx is 0 and lyx is 2, so local (1, 0) lands 2 above
  // the object's position.
  float lxx = c * localScale_.x, lxy = -s * localScale_.y;
  float lyx = s * localScale_.x, lyy = c * localScale_.y;
  if (!parent_) {
    p.xx = lxx;
    p.xy = lxy;
    p.yx = lyx;
    p.yy = lyy;
    p.zScale = localScale_.z;
    p.position = localPosition_;
    p.rotationZ = localEuler_.z;
    p.scale = localScale_;
    return p;
  }
  const WorldPose& up = parent_->PoseInPass(pass);
  p.position = up.Apply(localPosition_);
  // The parent's matrix times the local one, in that order: a point goes through the local map
  // first.
  p.xx = up.xx * lxx + up.xy * lyx;
  p.xy = up.xx * lxy + up.xy * lyy;
  p.yx = up.yx * lxx + up.yy * lyx;
  p.yy = up.yx * lxy + up.yy * lyy;
  p.zScale = up.zScale * localScale_.z;
  p.rotationZ = localEuler_.z + up.rotationZ;
  p.scale = {up.scale.x * localScale_.x, up.scale.y * localScale_.y, up.scale.z * localScale_.z};
  return p;
}

Component* GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  raw->seq_ = world_->nextComponentSeq_++;
  ++world_->hierarchyVersion_;
  components_.push_back(std::move(c));
  // Added to an object that goes at the end of this frame: it never wakes.
  if (destroyPending_) {
    // GetComponent passes over components marked this way.
    raw->destroyed_ = true;
    return raw;
  }
  if (activeInHierarchy_) {
    // While a batch is open the wake is queued, as a handle and not a raw pointer, because the
    // component may be gone by the time the queue is worked through. On an inactive object nothing
    // wakes here.
    if (world_->awakeBatchDepth_ > 0)
      world_->pendingAwake_.push_back(Ref<Component>(raw));
    else
      world_->Wake(*raw);
  }
  return raw;
}

}  // namespace zb
