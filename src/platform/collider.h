#pragma once
// Box trigger colliders. The physics backend keeps a body for every enabled collider,
// following its object's world position, rotation and scale, and delivers contact begin
// and end on the frame loop (OnTriggerEnter / OnTriggerExit of the components of both
// objects). A collider marked `moving` is the one body that is moved each frame (the
// ball); the others are static sensors (track pieces).
#include "platform/component.h"
#include "platform/math.h"

namespace zb {

class Collider;

// Told by MarkChanged(). The physics backend watches the colliders it keeps bodies for,
// so that it never has to poll thousands of static ones each frame.
class ColliderWatcher {
 public:
  virtual void ColliderMarked(Collider& collider) = 0;

 protected:
  ~ColliderWatcher() = default;
};

class Collider : public Component {
 public:
  bool isTrigger = true;
  bool moving = false;

  void OnEnable() override;
  void OnDisable() override;
  // Tell the physics backend that size or offset changed. A static collider (not
  // `moving`) is placed from its object's transform when it is enabled and again after
  // each MarkChanged(): call it after moving such an object. `moving` is read then too.
  void MarkChanged() {
    ++revision_;
    if (watcher_) watcher_->ColliderMarked(*this);
  }
  unsigned revision() const { return revision_; }

  // The backend sets itself here while it keeps a body for this collider (null: none).
  void SetWatcher(ColliderWatcher* watcher) { watcher_ = watcher; }
  ColliderWatcher* watcher() const { return watcher_; }

 private:
  unsigned revision_ = 0;
  ColliderWatcher* watcher_ = nullptr;
};

class BoxCollider : public Collider {
  ZB_COMPONENT(BoxCollider)
 public:
  Vec2 size{100, 100};  // local units, before the object's scale
  Vec2 offset{};        // centre relative to the object's pivot, local units

  void SetSize(Vec2 s) {
    size = s;
    MarkChanged();
  }
  void SetOffset(Vec2 o) {
    offset = o;
    MarkChanged();
  }
  void Fields(FieldVisitor& v) override {
    v.Field("size", size);
    v.Field("offset", offset);
    v.Field("isTrigger", isTrigger);
    v.Field("moving", moving);
  }
};

}  // namespace zb
