#pragma once
// The missions panel (MISSION with infoMission cards) and the free-gift panel (REWARD with
// InfoFreeGift cards). Goals are evaluated only when the missions panel is shown.
//
// Mission kinds by id: 1 reached on a first run; 2 some level with three stars; 3-5 a count
// of unlocked levels; 6-8 a count of owned characters among 1..15. A claim pays once.
// Gift 0 pays 30 diamonds per watched video (any number of times); another gift id owns
// that character for one video. The ad manager pays; the cards only set its selector.
#include <cstdint>

#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class GameObject;
class Sprite;
class TextMesh;
class infoMission;

// The picture of a video button while the game runs without ads.
inline constexpr const char* kAdsOffPicture = "button_ads_off";
// The child of a card's button picture that holds the button's word.
inline constexpr const char* kButtonLabelObject = "Label";

// Shows `picture` on a card's button and the word that goes with it ("CLAIM", "CLAIMED",
// "WATCH", "ADS OFF") on the button's kButtonLabelObject child, when it has one.
void ShowButtonPicture(const Ref<Sprite>& button, const char* picture);

class MISSION : public Component {
  ZB_COMPONENT(MISSION)
 public:
  // The missions panel of the loaded menu scene (set when the panel wakes).
  static Ref<MISSION> ins;
  Ref<GameObject> Content;  // children: the mission cards

  // Registers "ButtonMissionHide".
  MISSION();
  // Refreshes every mission card (every child of Content).
  void LoadMisson();
  void ButtonMissionHide();
  // Evaluates mission `id` for card `im` against the target `dieukien`.
  void setMission(int32_t id, infoMission& im, int32_t dieukien);

  void Awake() override;
  void Fields(FieldVisitor& v) override;
};

class infoMission : public Component {
  ZB_COMPONENT(infoMission)
 public:
  int32_t id = 0;
  int32_t iRewardDiamond = 0;
  int32_t iTargetMission = 0;
  Ref<Sprite> sprButtonClick;
  Ref<TextMesh> txtMissonOn;
  Ref<TextMesh> txtMissTarget;

  // Registers "ClickWatchAds" (the claim button).
  infoMission();
  void LoadInfo();
  void unlockMission();
  void getInfoMission(int32_t ketqua);
  // The claim: pays iRewardDiamond once, only while the mission is reached and unclaimed.
  void ClickWatchAds();

  void Fields(FieldVisitor& v) override;
};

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
