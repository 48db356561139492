#pragma once
// CameraFollow: the play camera. While the ball runs it rolls the view by 0.1 degree a
// frame and pulls the camera towards the ball by 25 x dt of the remaining x/y offset each
// frame; Shake(amount, seconds) jolts it through the named delayed calls "DoShake" (every
// 0.01 s) and "StopShake". The camera object has no parent.
//
// With reduced motion (Comfort::ReducedMotion, read when it wakes) the camera only
// follows: it neither rolls (the track's turns stay flat on the screen) nor shakes.
#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/math.h"
#include "platform/ref.h"
#include "play/play_state.h"

namespace zb {

class CameraFollow : public Component {
  ZB_COMPONENT(CameraFollow)
 public:
  // The camera follower of the current play scene (record-if-empty).
  static Ref<CameraFollow> instance;

  Ref<GameObject> Character;  // scene: the ball
  Ref<PlayState> state;       // scene: the game; the camera follows while the ball runs
  float interpVelocity = 0;   // this frame's follow speed, units per second
  Vec3 target{};
  Vec3 targetPos{};
  float angleCam = 0;  // roll, degrees
  float shakeAmount = 0;
  Vec3 oldPos{};
  bool reducedMotion = false;  // the run's comfort choice, taken when it wakes

  // Registers the named methods "DoShake" and "StopShake".
  CameraFollow();

  void Awake() override;
  void Start() override;
  void Update() override;

  // Shakes by up to `amt` world units on x and y until `length` seconds from now.
  void Shake(float amt, float length);
  void DoShake();
  void StopShake();
};

}  // namespace zb
