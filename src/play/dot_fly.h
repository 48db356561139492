#pragma once
// DotFly: one pooled flying dot. Launched from a judged corner node, it streaks to the
// ball's progress marker (PlayerController::ins->DotMove) and switches itself off there.
#include "platform/component.h"
#include "platform/ref.h"
#include "platform/sprites.h"

namespace zb {

class DotFly : public Component {
  ZB_COMPONENT(DotFly)
 public:
  bool isFly = false;
  float fScale = 1;
  float widthTrail = 40;
  Ref<Trail> tr;  // the trail of the dot's first child, found when the dot is first set up

  // Starts a flight from where the dot stands.
  void FlyNow();
};

}  // namespace zb
