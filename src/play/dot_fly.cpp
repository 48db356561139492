#include "play/dot_fly.h"

#include <cmath>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui_layer.h"
#include "platform/world.h"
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

Vec2 DotFly::MarkerInWorld(const GameObject& marker) {
  Vec2 p = marker.position().xy();
  const UiLayer* layer = nullptr;
  for (const GameObject* o = &marker; o && !layer; o = o->parent())
    layer = o->GetComponent<UiLayer>();
  if (!layer || layer->background) return p;
  // A marker on the screen-space HUD is in design units: the dot flies to the world point
  // that shows there, through the camera the frame draws with (the first live one).
  if (!camera_) {
    world().ForEachLive([&](Component& c) {
      if (!camera_)
        if (auto* cam = dynamic_cast<Camera*>(&c)) camera_ = cam;
    });
  }
  const Camera* cam = camera_.get();
  if (!cam) return p;
  float zoom = cam->zoom > 0 ? cam->zoom : 1.0f;
  const GameObject& view = cam->gameObject();
  return Rotate(p * zoom, view.worldRotationZ()) + view.position().xy();
}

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
  GameObject* marker = ball ? ball->effects.DotMove.get() : nullptr;
  if (!marker) {
    // Nothing to fly to (the ball or its marker is gone): rest in the pool.
    gameObject().SetActive(false);
    return;
  }
  GameObject& self = gameObject();
  Vec3 at = self.position();
  Vec2 m = MarkerInWorld(*marker);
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
