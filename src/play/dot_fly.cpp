#include "play/dot_fly.h"

#include <cmath>

#include "platform/game_object.h"
#include "platform/log.h"
#include "play/player_controller.h"

namespace zb {
namespace {

// The signed turn from `from` to `to` along the shorter arc, in (-180, 180] degrees.
float ShortestTurn(float from, float to) {
  float d = std::fmod(to - from, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

}  // namespace

void DotFly::Awake() {
  isFly = false;
  FindTrail();
}

void DotFly::FindTrail() {
  GameObject* child = gameObject().GetChild(0);
  tr = child ? child->GetComponent<Trail>() : nullptr;
  if (!tr) LogWarning("flying dot '" + gameObject().name() + "' has no trail on its first child");
}

void DotFly::FlyNow() {
  fScale = 1;
  gameObject().SetLocalScale({1, 1, 1});
  widthTrail = kStartTrail;
  if (Trail* t = tr.get()) {
    t->SetStartWidth(kStartTrail);
    // A dot taken over in mid-flight would otherwise draw a streak from where it was.
    t->Clear();
  }
  isFly = true;
}

void DotFly::Update() {
  if (!isFly) return;
  PlayerController* ball = PlayerController::ins.get();
  GameObject* marker = ball ? ball->DotMove.get() : nullptr;
  if (!marker) {
    // Nothing to fly to (the ball or its marker is gone): rest in the pool.
    gameObject().SetActive(false);
    return;
  }
  GameObject& self = gameObject();
  Vec3 at = self.position();
  Vec3 m = marker->position();
  Vec3 target{m.x, m.y, at.z};

  // The heading that points the dot's +x away from the marker, so that -x leads to it.
  Vec3 d = at - target;
  float aim = std::atan2(d.y, d.x) * kRadToDeg;
  float dt = deltaTime();
  float fraction = std::min(1.0f, 100 * dt);
  float now = self.worldRotationZ();
  self.SetEulerAngles({0, 0, now + ShortestTurn(now, aim) * fraction});

  self.Translate({-kSpeed * dt, 0, 0});

  if (fScale > 0.01f) {
    fScale -= kScaleStep;
    self.SetLocalScale({fScale, fScale, fScale});
    widthTrail -= kTrailStep;
    if (Trail* t = tr.get()) t->SetStartWidth(widthTrail);
  }

  if (Distance(self.position(), target) < kArrival) self.SetActive(false);
}

}  // namespace zb
