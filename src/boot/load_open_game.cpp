#include "boot/load_open_game.h"

#include "ads/ads_manager.h"
#include "boot/boot_scene.h"
#include "data/get_data_on_game.h"
#include "data/scene_names.h"
#include "platform/game_object.h"
#include "platform/scene_build.h"
#include "platform/world.h"

namespace zb {

void LoadOpenGame::Start() {
  StartRoutine(StartUp());
}

void LoadOpenGame::RequestInterstitialAtBarStep() {
  if (ADSMANAGER* ads = ADSMANAGER::instance.get()) ads->RequestInterstitial();
}

void LoadOpenGame::RequestRewardBasedVideoAtBarStep() {
  if (ADSMANAGER* ads = ADSMANAGER::instance.get()) ads->RequestRewardBasedVideo();
}

Routine LoadOpenGame::StartUp() {
  int barStep = 0;
  // A 32-bit float lowered by 0.05 each step: after the twentieth colour (0.05) it lies
  // just below 0, so the menu opens without a 21st, fully black step.
  float fade = 0;
  co_await WaitFrameTime{};

  while (barStep <= 100) {
    if (ClippedSprite* bar = loadBar.get()) bar->SetClip({static_cast<float>(barStep) / 100.0f, 1});
    if (barStep == 50) {
      RequestRewardBasedVideoAtBarStep();
    } else if (barStep == 30) {
      RequestInterstitialAtBarStep();
    } else if (barStep == 10) {
      GetDataOnGame::getJsonDataLevel(DataLevelTA);
      // The player's imported levels follow the shipped ones.
      GetDataOnGame::getPlayerLevels(PlayerLevelTA);
    }
    barStep += 1;
    if (barStep > 100) {
      if (ClippedSprite* bar = loadBar.get()) bar->gameObject().SetActive(false);
      fade = 1.0f;
    }
    co_await WaitFrameTime{};
  }
  if (world().run().tapToStart) {
    // Where the bar was, on the same canvas, until a tap.
    GameObject* canvas = BGLoad.get() ? BGLoad->gameObject().parent() : nullptr;
    GameObject* prompt = MakeObject(world(), kBootTapToStartObject, canvas, {0, -430, -1});
    AddText(prompt, "TAP TO START", 56, {1, 1, 1, 1});
    // Looked at every frame: a press counts only in its own frame, and a frame-time wait
    // after a long frame would step over the next ones.
    while (!world().input().TapDown()) co_await NextFrame{};
    prompt->SetActive(false);
  }

  while (true) {
    if (Sprite* bg = BGLoad.get()) bg->SetColor({fade, fade, fade, 1});
    fade -= 0.05f;
    if (fade >= 0) {
      co_await WaitFrameTime{};
    } else {
      world().LoadScene(kMenuScene);
      co_return;
    }
  }
}

}  // namespace zb
