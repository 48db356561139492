#include "platform/toast.h"

#include "platform/game_object.h"
#include "platform/scene_build.h"
#include "platform/ui_layer.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr float kToastZ = -200;  // in front of every panel, pop-up and fade
constexpr Vec2 kStripSize{680, 76};
constexpr float kTextSize = 22;

}  // namespace

void Toast::Update() {
  secondsLeft -= deltaTime();
  if (secondsLeft <= 0) world().Destroy(&gameObject());
}

GameObject* ShowToast(World& world, const std::string& text, float seconds) {
  if (GameObject* old = world.Find(kToastObject)) world.Destroy(old);
  // High on the screen, below a menu's header: clear of the buttons and strips at the foot.
  GameObject* toast = MakeObject(world, kToastObject, nullptr, {0, 460, kToastZ});
  toast->AddComponent<UiLayer>();
  toast->AddComponent<Toast>()->secondsLeft = seconds;
  GameObject* strip = MakeObject(world, "Strip", toast, {0, 0, 1});
  AddSprite(strip, "menu_row", kStripSize);
  AddText(MakeObject(world, "Text", toast, {0, 0, 0}), text, kTextSize, {1, 0.85f, 0.4f, 1});
  return toast;
}

}  // namespace zb
