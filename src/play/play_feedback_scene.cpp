/*
 * Builds three sets of play objects in code and hands back the pointers a caller needs to wire
 * them. Each builder creates its objects in the given world, sets up their text or pictures and
 * adds the behaviour component last. The dot pool alone groups its creation in an AwakeBatch,
 * because a dot must find its child when it wakes.
 */
#include "play/play_feedback_scene.h"

#include <string>

#include "platform/game_object.h"
#include "platform/sprites.h"
#include "platform/world.h"
#include "play/bg_convert.h"
#include "play/dot_fly.h"
#include "play/status_tap.h"

namespace zb {

StatusTap* BuildVerdictText(World& world, GameObject* hud) {
  GameObject* o = world.CreateObject("StatusTap", hud);
  o->SetLocalPosition({0, 330, 0});
  auto* text = o->AddComponent<TextMesh>();
  text->fontSize = 64;
  text->color = {0.85f, 1, 1, 1};
  return o->AddComponent<StatusTap>();
}

BgConvert* BuildBackground(World& world) {
  GameObject* root = world.CreateObject("Background");
  root->AddComponent<UiLayer>()->background = true;
  auto fullScreen = [&](const char* name, float z) {
    GameObject* o = world.CreateObject(name, root);
    o->SetLocalPosition({0, 0, z});
    auto* s = o->AddComponent<Sprite>();
    s->SetPicture("1");
    s->size = {720, 1280};
    return s;
  };
  Sprite* back = fullScreen("BgBack", 1);
  fullScreen("BgFront", 0);
  // Child 1 is BgFront because BgBack was created first; swapping the two fullScreen calls would
  // put BgConvert on the back sprite.
  auto* convert = root->GetChild(1)->AddComponent<BgConvert>();
  convert->sprBack = back;
  return convert;
}

std::vector<GameObject*> BuildDotFlyPool(World& world, int count, GameObject* parent, float z) {
  std::vector<GameObject*> dots;
  for (int i = 0; i < count; ++i) {
    GameObject* dot;
    {
      // The trail child exists before the dot wakes and looks it up.
      World::AwakeBatch batch(world);
      dot = world.CreateObject("DotFly" + std::to_string(i), parent);
      dot->SetPosition({0, 0, z});
      auto* sprite = dot->AddComponent<Sprite>();
      sprite->SetPicture("dot_fly");
      sprite->size = {28, 28};
      GameObject* trailObject = world.CreateObject("Trail", dot);
      auto* trail = trailObject->AddComponent<Trail>();
      trail->startWidth = DotFly::kStartTrail;
      trail->endWidth = 0;
      trail->time = 0.22f;
      trail->color = {0.55f, 0.95f, 1, 0.75f};
      dot->AddComponent<DotFly>();
    }
    // Must come after the batch's closing brace, so that the dot wakes while still active and is
    // switched off only afterwards.
    dot->SetActive(false);
    dots.push_back(dot);
  }
  return dots;
}

}  // namespace zb
