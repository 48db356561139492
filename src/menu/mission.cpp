#include "menu/mission.h"

#include <string>

#include "ads/ads_manager.h"
#include "data/data_manager.h"
#include "data/get_data_on_game.h"
#include "menu/menu_sounds.h"
#include "platform/game_object.h"
#include "platform/self_reference.h"
#include "platform/sprites.h"

namespace zb {
namespace {

int32_t Stored(const std::string& key, int32_t id) {
  return DATAMANAGER::getData(key + std::to_string(id));
}

void Hide(const Ref<TextMesh>& t) {
  if (TextMesh* text = t.get()) text->gameObject().SetActive(false);
}

// The word on a card's button picture (the pictures carry none), and where it sits: right
// of the icon that some pictures have at their left end.
struct ButtonWord {
  const char* picture;
  const char* word;
  float x;
};
constexpr ButtonWord kButtonWords[] = {
    {"button_claim", "CLAIM", 0},
    {"button_claimed", "CLAIMED", 20},
    {"button_watch_ads", "WATCH", 20},
    {kAdsOffPicture, "ADS OFF", 22},
};

}  // namespace

void ShowButtonPicture(const Ref<Sprite>& s, const char* name) {
  Sprite* sprite = s.get();
  if (!sprite) return;
  sprite->SetPicture(name);
  GameObject* label = sprite->gameObject().FindChild(kButtonLabelObject);
  TextMesh* text = label ? label->GetComponent<TextMesh>() : nullptr;
  if (!text) return;
  const ButtonWord* word = nullptr;
  for (const ButtonWord& w : kButtonWords)
    if (sprite->pictureName() == w.picture) word = &w;
  text->SetText(word ? word->word : "");
  const Vec3 at = label->localPosition();
  label->SetLocalPosition({word ? word->x : 0, at.y, at.z});
}

Ref<MISSION> MISSION::ins;
Ref<REWARD> REWARD::ins;

// ---------------------------------------------------------------- MISSION

MISSION::MISSION() {
  RegisterMethod("ButtonMissionHide", [this] { ButtonMissionHide(); });
}

void MISSION::Fields(FieldVisitor& v) {
  v.Field("Content", Content);
}

void MISSION::Awake() {
  RecordIfEmpty(ins, this);
}

void MISSION::LoadMisson() {
  GameObject* content = Content.get();
  if (!content) return;
  for (int i = 0; i < content->childCount(); ++i)
    if (auto* card = content->GetChild(i)->GetComponent<infoMission>()) card->LoadInfo();
}

void MISSION::ButtonMissionHide() {
  PlayClick();
  gameObject().SetActive(false);
}

void MISSION::setMission(int32_t id, infoMission& im, int32_t dieukien) {
  int32_t count = 0;
  if (id == 2) {
    for (const InfoDataLevel& level : GetDataOnGame::listLevels)
      if (Stored(DATAMANAGER::KeyStarLevel, level.id) == 3) {
        im.unlockMission();
        return;
      }
    return;
  } else if (id >= 3 && id <= 5) {
    for (const InfoDataLevel& level : GetDataOnGame::listLevels) {
      if (Stored(DATAMANAGER::KeyLockLevel, level.id) == 1) ++count;
      if (count >= dieukien) break;
    }
  } else if (id >= 6 && id <= 8) {
    // Characters 1 to 15 only: the random card 0 and the animated 16 do not count.
    for (int32_t c = 1; c <= 15; ++c) {
      if (Stored(DATAMANAGER::KeyLockChar, c) == 1) ++count;
      if (count >= dieukien) break;
    }
  } else {
    return;
  }
  if (count < dieukien)
    im.getInfoMission(count);
  else
    im.unlockMission();
}

// ---------------------------------------------------------------- infoMission

infoMission::infoMission() {
  RegisterMethod("ClickWatchAds", [this] { ClickWatchAds(); });
}

void infoMission::Fields(FieldVisitor& v) {
  v.Field("id", id);
  v.Field("iRewardDiamond", iRewardDiamond);
  v.Field("iTargetMission", iTargetMission);
  v.Field("sprButtonClick", sprButtonClick);
  v.Field("txtMissonOn", txtMissonOn);
  v.Field("txtMissTarget", txtMissTarget);
}

void infoMission::LoadInfo() {
  if (Stored(DATAMANAGER::KeyMissionLock, id) == 1) {
    ShowButtonPicture(sprButtonClick, Stored(DATAMANAGER::KeyMissionClaimed, id) == 1
                                          ? "button_claimed"
                                          : "button_claim");
    Hide(txtMissonOn);
    return;
  }
  if (MISSION* panel = MISSION::ins.get()) panel->setMission(id, *this, iTargetMission);
}

void infoMission::unlockMission() {
  ShowButtonPicture(sprButtonClick, "button_claim");
  Hide(txtMissonOn);
  DATAMANAGER::setData(DATAMANAGER::KeyMissionLock + std::to_string(id), 1);
}

void infoMission::getInfoMission(int32_t ketqua) {
  if (TextMesh* t = txtMissonOn.get()) t->SetText(std::to_string(ketqua));
}

void infoMission::ClickWatchAds() {
  if (Stored(DATAMANAGER::KeyMissionLock, id) != 1 ||
      Stored(DATAMANAGER::KeyMissionClaimed, id) == 1)
    return;
  // The payment and the claimed mark are one update: a kill between them cannot pay twice,
  // and a second game that claimed it meanwhile makes this claim pay nothing.
  const bool paid = DATAMANAGER::ClaimMission(id, iRewardDiamond);
  if (paid) PlayBuySong();
  ShowButtonPicture(sprButtonClick, "button_claimed");
  RefreshMenuDiamond();
  Hide(txtMissonOn);
}

// ---------------------------------------------------------------- REWARD

REWARD::REWARD() {
  RegisterMethod("ButtonRewardHide", [this] { ButtonRewardHide(); });
}

void REWARD::Fields(FieldVisitor& v) {
  v.Field("Content", Content);
}

void REWARD::Awake() {
  RecordIfEmpty(ins, this);
}

void REWARD::LoadFreeGift() {
  GameObject* content = Content.get();
  if (!content) return;
  for (int i = 1; i < content->childCount(); ++i)
    if (auto* gift = content->GetChild(i)->GetComponent<InfoFreeGift>()) gift->LoadInfo();
}

void REWARD::ButtonRewardHide() {
  PlayClick();
  gameObject().SetActive(false);
}

// ---------------------------------------------------------------- InfoFreeGift

InfoFreeGift::InfoFreeGift() {
  RegisterMethod("ClickWatchAds", [this] { ClickWatchAds(); });
}

void InfoFreeGift::Fields(FieldVisitor& v) {
  v.Field("id", id);
  v.Field("sprButtonClick", sprButtonClick);
}

void InfoFreeGift::LoadInfo() {
  ShowButtonPicture(sprButtonClick, Stored(DATAMANAGER::KeyLockChar, id) == 1 ? "button_claimed"
                                    : ADSMANAGER::isCodeGame                  ? kAdsOffPicture
                                                                              : "button_watch_ads");
}

void InfoFreeGift::ClickWatchAds() {
  // With ads off no video can come: the button says so and does nothing.
  if (ADSMANAGER::isCodeGame) return;
  if (id != 0) {
    if (Stored(DATAMANAGER::KeyLockChar, id) == 1) return;  // owned already: no sound
    PlayClick();
    ADSMANAGER::idRewardsClick = 2;
    ADSMANAGER::infoFreeGift = AdOffer{{this, [this] { LoadInfo(); }}, id};
  } else {
    PlayClick();
    ADSMANAGER::idRewardsClick = 1;
  }
  if (ADSMANAGER* ads = ADSMANAGER::instance.get()) ads->ShowRewardBasedVideo();
}

}  // namespace zb
