#pragma once
// Component: a behaviour on a game object. The frame calls, in this order of a
// component's life: Awake (on creation, once its object is active), OnEnable, Start
// (before its first Update), Update (every frame while active and enabled), OnDisable,
// OnDestroy (at the end of the frame in which its object was destroyed).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fields.h"
#include "platform/ref.h"
#include "platform/routine.h"

namespace zb {

class GameObject;
class World;
class Collider;
class Input;
class Random;

// Declares the registered type name of a component class (used by templates).
#define ZB_COMPONENT(Name)                        \
 public:                                          \
  static constexpr const char* kTypeName = #Name; \
  const char* TypeName() const override {         \
    return kTypeName;                             \
  }

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  virtual const char* TypeName() const = 0;
  // Lists the serialisable fields (templates read and write them through this).
  virtual void Fields(FieldVisitor&) {}

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Trigger contacts, delivered on the frame loop after the physics step.
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}

  GameObject& gameObject() const { return *owner_; }
  World& world() const;
  const Lifetime& lifetime() const { return lifetime_; }

  bool enabled() const { return enabled_; }
  // Object active, component enabled and OnEnable run.
  bool isLive() const { return live_; }
  // Creation order: components are visited (and drawn, at equal depth) in this order.
  uint64_t creationOrder() const { return seq_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  // The duration of the last frame and the running game time, in seconds.
  float deltaTime() const;
  double time() const;
  const Input& input() const;
  Random& random() const;

  // Starts a routine owned by this component: it runs now up to its first wait.
  // Does nothing (one warning line) when the object is not active.
  void StartRoutine(Routine routine);
  // A pause of this component's timing: its routines waiting now and its pending delayed
  // calls hold (none wakes or fires) until ReleaseTimers, which lets them go on, each due
  // `heldSeconds` of game time later than it was (the pause's length), so a step that was
  // 0.2 s away is still 0.2 s away when the pause ends. Routines and calls started during
  // the hold are not held.
  void HoldTimers();
  void ReleaseTimers(double heldSeconds);

  // Named methods for delayed calls. Register them once (constructor or Awake).
  void RegisterMethod(std::string name, std::function<void()> method);
  // Calls the named method now. False (and nothing called) when this component has no
  // method of that name. Buttons reach their handlers this way.
  bool CallMethod(std::string_view name);
  // Calls the named method once, `delay` seconds from now (0: later in this frame).
  void Invoke(std::string_view name, float delay);
  // Calls it after `delay`, then every `period` seconds. A series fires at most once
  // per frame, so a period shorter than a frame fires once every frame, with no
  // catch-up calls for the frame's missed periods.
  void InvokeRepeating(std::string_view name, float delay, float period);
  // Cancels every pending call and series of that name on this component.
  void CancelInvoke(std::string_view name);
  void CancelInvoke();
  bool IsInvoking(std::string_view name) const;

 private:
  friend class GameObject;
  friend class World;
  const std::function<void()>* FindMethod(std::string_view name) const;

  GameObject* owner_ = nullptr;
  Lifetime lifetime_;
  uint64_t seq_ = 0;  // creation order: the order in which the frame visits components
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;        // object active and component enabled (OnEnable ran)
  bool inLiveList_ = false;  // present in the world's visit list
  bool destroyed_ = false;
  std::vector<std::pair<std::string, std::function<void()>>> methods_;
};

}  // namespace zb
