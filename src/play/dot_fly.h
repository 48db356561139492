#pragma once
// DotFly: one pooled flying dot. Launched from a judged corner node, it streaks to the
// ball's progress marker (PlayerController::ins, its effects' DotMove) and switches itself off
// there.
//
// The dot's trail sits on its first child. Idle dots are switched off; the ball's launch
// moves a dot, switches it on and calls FlyNow. Each frame of a flight, in this order: aim at
// the marker's world x/y (the dot keeps its own z; a marker on the screen-space HUD counts
// where it shows in the world), turn towards it (fraction min(1, 100 dt)
// of the way, along the shorter arc), move 1000 units a second along the dot's own -x, shrink
// (67 steps of 0.015, the trail's start width 0.6 a step), and switch off once within 10
// units of the marker.
#include "platform/camera.h"
#include "platform/component.h"
#include "platform/ref.h"
#include "platform/trail.h"

namespace zb {

class DotFly : public Component {
  ZB_COMPONENT(DotFly)
 public:
  bool isFly = false;
  float fScale = 1;
  float widthTrail = 40;
  Ref<Trail> tr;  // the trail of the dot's first child, found when the dot is first set up

  // Starts a flight from where the dot stands. A dot still flying starts over from here.
  void FlyNow();

  void Awake() override;
  void Update() override;

  static constexpr float kSpeed = 1000;     // world units per second
  static constexpr float kArrival = 10;     // world units
  static constexpr float kStartTrail = 40;  // trail start width at launch
  static constexpr float kScaleStep = 0.015f;
  static constexpr float kTrailStep = 0.6f;

 private:
  void FindTrail();
  // The marker's world x/y. A marker below the screen-space layer (design units) maps to
  // the world point shown there, through the drawing camera.
  Vec2 MarkerInWorld(const GameObject& marker);
  Ref<Camera> camera_;
};

}  // namespace zb
