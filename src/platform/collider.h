#pragma once
// Box trigger colliders. The physics backend keeps a body for every enabled collider,
// following its object's world position, rotation and scale, and delivers contact begin
// and end on the frame loop (OnTriggerEnter / OnTriggerExit of the components of both
// objects). A collider marked `moving` is the one body that is moved each frame (the
// ball); the others are static sensors (track pieces).
#include "platform/component.h"
#include "platform/math.h"

namespace zb {

class Collider : public Component {
 public:
  bool isTrigger = true;
  bool moving = false;

  void OnEnable() override;
  void OnDisable() override;
  // Tell the physics backend that size or offset changed.
  void MarkChanged() { ++revision_; }
  unsigned revision() const { return revision_; }

 private:
  unsigned revision_ = 0;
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
