/*
 * Rolls the camera and pulls it towards the ball on each update while the game runs, keeping its
 * z. Shake works beside this through two timed methods: DoShake repeats until StopShake cancels
 * it.
 */
#include "play/camera_follow.h"

#include "data/comfort.h"
#include "platform/self_reference.h"
#include "platform/world.h"
#include "play/player_controller.h"

namespace zb {

Ref<CameraFollow> CameraFollow::instance;

// Shake and StopShake refer to these methods by name, so the strings must match.
CameraFollow::CameraFollow() {
  RegisterMethod("DoShake", [this] { DoShake(); });
  RegisterMethod("StopShake", [this] { StopShake(); });
}

void CameraFollow::Awake() {
  RecordIfEmpty(instance, this);
  reducedMotion = Comfort::ReducedMotion(world());
}

void CameraFollow::Start() {
  angleCam = 0;
}

void CameraFollow::Update() {
  if (!state || !state->isRunNow) return;
  // The roll steps per frame, not per second.
  if (reducedMotion)
    angleCam = 0;
  else if (angleCam > 360)
    angleCam = 0;
  else
    angleCam += 0.1f;
  gameObject().SetEulerAngles({0, 0, angleCam});

  GameObject* ball = Character.get();
  if (!ball) return;
  const Vec3 camera = gameObject().position();
  const Vec3 at = ball->position();
  target = {at.x, at.y, camera.z};
  // Taking target.z on both sides leaves d flat, so the pull never changes the camera's z.
  const Vec3 d = target - Vec3{camera.x, camera.y, target.z};
  const float length = d.Length();
  // Speed grows with distance: a 0.02 s frame covers 25 * 0.02, half the gap.
  interpVelocity = length * 25;
  const Vec3 direction = length > 0 ? d * (1.0f / length) : Vec3{};
  targetPos = camera + direction * (interpVelocity * deltaTime());
  gameObject().SetPosition(Lerp(camera, targetPos, 1.0f));
}

void CameraFollow::Shake(float amt, float length) {
  if (reducedMotion) return;
  shakeAmount = amt;
  InvokeRepeating("DoShake", 0, 0.01f);
  Invoke("StopShake", length);
}

void CameraFollow::DoShake() {
  // Taken again before each jolt, so StopShake eases towards the place before the last one.
  oldPos = gameObject().position();
  if (!(shakeAmount > 0)) return;
  const float r1 = random().Value();
  const float r2 = random().Value();
  const Vec3 p = gameObject().position();
  // With an amount of 0.2, a random 0.75 shifts the axis by 0.3 - 0.2 = 0.1.
  gameObject().SetPosition(
      {p.x + r1 * shakeAmount * 2 - shakeAmount, p.y + r2 * shakeAmount * 2 - shakeAmount, p.z});
}

void CameraFollow::StopShake() {
  CancelInvoke("DoShake");
  gameObject().SetLocalPosition(Lerp(gameObject().position(), oldPos, Clamp01(deltaTime())));
}

}  // namespace zb
