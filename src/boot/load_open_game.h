#pragma once
// LoadOpenGame: the boot screen's start-up routine. When the scene starts it fills the
// loading bar over 101 bar steps (one per frame-time wait), loads the level catalogue at
// bar step 10, asks the ad manager for an interstitial at step 30 and a rewarded video at
// step 50, hides the bar, darkens the background in 20 steps (1.0, 0.95, ... 0.05) and, in
// the frame of the twentieth colour, asks for the scene "MenuGame" (a run that asks for a
// start tap waits for it between the bar and the darkening). It waits 121 times in
// all, so at a steady frame time the menu is requested in the 122nd frame.
#include "data/text_asset.h"
#include "platform/component.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/sprite.h"

namespace zb {

class LoadOpenGame : public Component {
  ZB_COMPONENT(LoadOpenGame)
 public:
  // Wired in the scene.
  TextAsset DataLevelTA;       // the level file
  TextAsset PlayerLevelTA;     // the player's own levels; unread (and skipped) when none
  Ref<Sprite> BGLoad;          // full-screen background, darkened at the end
  Ref<ClippedSprite> loadBar;  // the bar: its clip corner is (bar step / 100, 1)

  void Start() override;
  Routine StartUp();

 protected:
  // The ad manager's preloads (bar steps 30 and 50): ADSMANAGER::instance's
  // RequestInterstitial and RequestRewardBasedVideo, when there is an instance. Virtual so
  // that tests can watch when they are called.
  virtual void RequestInterstitialAtBarStep();
  virtual void RequestRewardBasedVideoAtBarStep();
};

}  // namespace zb
