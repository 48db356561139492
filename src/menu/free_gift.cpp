/*
 * Shows the gift cards and turns a tap on one into an offer of a video. The panel refreshes its
 * cards from the store, where a character's lock value of 1 means owned. A tap pays nothing
 * itself: it passes the offer to the ad manager, along with a callback that redraws a character's
 * card.
 */
#include "menu/free_gift.h"

#include <string>

#include "ads/ads_manager.h"
#include "data/data_manager.h"
#include "menu/card_button.h"
#include "menu/menu_calls.h"
#include "platform/game_object.h"
#include "platform/self_reference.h"
#include "platform/sprite.h"

namespace zb {
namespace {

int32_t Stored(const std::string& key, int32_t id) {
  return DATAMANAGER::getData(key + std::to_string(id));
}

}  // namespace

Ref<REWARD> REWARD::ins;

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
  // Starting at 1 also covers a panel with no children or only the diamond card: the loop then
  // does nothing.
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
  // Ownership is tested first, so an owned character shows as claimed even while ads are off.
  ShowButtonPicture(sprButtonClick, Stored(DATAMANAGER::KeyLockChar, id) == 1 ? "button_claimed"
                                    : ADSMANAGER::IsCodeGame(world())         ? kAdsOffPicture
                                                                              : "button_watch_ads");
}

void InfoFreeGift::ClickWatchAds() {
  // With ads off no video can come: the button says so and does nothing.
  if (ADSMANAGER::IsCodeGame(world())) return;
  if (id != 0) {
    if (Stored(DATAMANAGER::KeyLockChar, id) == 1) return;  // owned already: no sound
    PlayClick();
    // The offer carries the character's id and this card's LoadInfo, which reads the store again.
    // The diamond offer below needs neither, as its card never changes.
    ADSMANAGER::OfferReward(2, AdOffer{{this, [this] { LoadInfo(); }}, id});
  } else {
    PlayClick();
    ADSMANAGER::OfferReward(1);
  }
}

}  // namespace zb
