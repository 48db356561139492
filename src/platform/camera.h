#pragma once
// The world camera: what part of the world the view shows, and the colour behind it.
#include "platform/component.h"
#include "platform/math.h"

namespace zb {

// The world camera: the view is centred on the object's world position and rolled by
// its world rotation about z; `zoom` is world units per design unit.
class Camera : public Component {
  ZB_COMPONENT(Camera)
 public:
  float zoom = 1;
  Color background{0.02f, 0.02f, 0.06f, 1};
  void Fields(FieldVisitor& v) override {
    v.Field("zoom", zoom);
    v.Field("background", background);
  }
};

}  // namespace zb
