#include "boot/load_open_game.h"

#include "ads/ads_manager.h"
#include "data/get_data_on_game.h"
#include "data/scene_names.h"
#include "platform/game_object.h"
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
      if (!PlayerLevelTA.name.empty() && PlayerLevelTA.readable())
        GetDataOnGame::getJsonDataLevel(PlayerLevelTA);
    }
    barStep += 1;
    if (barStep > 100) {
      if (ClippedSprite* bar = loadBar.get()) bar->gameObject().SetActive(false);
      fade = 1.0f;
    }
    co_await WaitFrameTime{};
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
