#pragma once
// The free-gift panel: REWARD with its InfoFreeGift cards. Gift 0 pays 30 diamonds per
// watched video (any number of times); another gift id owns that character for one video.
// The ad manager pays; the cards only make the offer (ADSMANAGER::OfferReward).
#include <cstdint>

#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class GameObject;
class Sprite;

class REWARD : public Component {
  ZB_COMPONENT(REWARD)
 public:
  static Ref<REWARD> ins;
  Ref<GameObject> Content;  // children: the gift cards; child 0 is the diamond gift

  // Registers "ButtonRewardHide".
  REWARD();
  // Refreshes the gift cards from child 1 on (the diamond gift never changes).
  void LoadFreeGift();
  void ButtonRewardHide();

  void Awake() override;
  void Fields(FieldVisitor& v) override;
};

class InfoFreeGift : public Component {
  ZB_COMPONENT(InfoFreeGift)
 public:
  int32_t id = 0;  // 0: the diamond gift; otherwise the character it unlocks
  Ref<Sprite> sprButtonClick;

  // Registers "ClickWatchAds".
  InfoFreeGift();
  // "button_claimed" once the character is owned, else "button_watch_ads" (kAdsOffPicture
  // while the game runs without ads).
  void LoadInfo();
  // Asks the ad manager for a video; nothing while the game runs without ads.
  void ClickWatchAds();

  void Fields(FieldVisitor& v) override;
};

}  // namespace zb
