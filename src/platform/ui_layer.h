#pragma once
// The screen-space layer: objects below an object carrying UiLayer are drawn in screen
// space on top of the world (or behind it, for full-screen backgrounds).
#include "platform/component.h"

namespace zb {

// Marks a subtree as the screen-space layer (design units, origin at the centre, y up).
class UiLayer : public Component {
  ZB_COMPONENT(UiLayer)
 public:
  bool background = false;  // drawn behind the world (full-screen backgrounds) instead of on top
  void Fields(FieldVisitor& v) override { v.Field("background", background); }
};

}  // namespace zb
