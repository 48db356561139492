/*
 * Works out which missions the player has reached and pays their diamonds on a claim. A refresh
 * goes from the panel to each card; a card not yet marked reached hands itself back to the panel,
 * which counts stored progress and calls the card again with either the count or the reached
 * state. The stored reached and claimed flags, keyed by mission id, decide what a card shows and
 * whether a claim may pay.
 */
#include "menu/mission.h"

#include <string>

#include "ads/ads_manager.h"
#include "data/data_manager.h"
#include "data/get_data_on_game.h"
#include "menu/card_button.h"
#include "menu/menu_calls.h"
#include "menu/my_songs.h"
#include "platform/game_object.h"
#include "platform/self_reference.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {
namespace {

// Per-id values are stored under the prefix followed by the decimal id; unlockMission builds its
// key the same way, and the two must match.
int32_t Stored(const std::string& key, int32_t id) {
  return DATAMANAGER::getData(key + std::to_string(id));
}

void Hide(const Ref<TextMesh>& t) {
  if (TextMesh* text = t.get()) text->gameObject().SetActive(false);
}

}  // namespace

Ref<MISSION> MISSION::ins;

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
  // A child without an infoMission is skipped.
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
    // The house's levels only: a song of the player's own, made easy, is no challenge.
    for (const InfoDataLevel& level : GetDataOnGame::listLevels)
      if (!IsPlayersLevel(level.id) && Stored(DATAMANAGER::KeyStarLevel, level.id) == 3) {
        im.unlockMission();
        return;
      }
    // No level has three stars yet: the card is left as it is, with no count to show.
    return;
  } else if (id >= 3 && id <= 5) {
    for (const InfoDataLevel& level : GetDataOnGame::listLevels) {
      if (Stored(DATAMANAGER::KeyLockLevel, level.id) == 1) ++count;
      // Reaching the target settles it: with a target of 5, three unlocked levels show 3, while
      // the fifth ends the loop and marks the mission reached.
      if (count >= dieukien) break;
    }
  } else if (id >= 6 && id <= 8) {
    // Characters 1 to 15 only: the random card 0 and the animated 16 do not count.
    for (int32_t c = 1; c <= 15; ++c) {
      if (Stored(DATAMANAGER::KeyLockChar, c) == 1) ++count;
      if (count >= dieukien) break;
    }
  } else {
    // Mission 1 lands here too: nothing is evaluated for it, so it shows as reached only once its
    // flag is stored.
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
  // Despite the key's name, 1 means reached. A reached mission is not evaluated again, so it stays
  // reached even if the counts fall later.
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
  // Stored so that the next LoadInfo takes the short path and ClickWatchAds accepts the claim.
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
  // Runs whether or not this claim paid, since an unpaid one may have been claimed by another
  // game.
  ShowButtonPicture(sprButtonClick, "button_claimed");
  RefreshMenuDiamond();
  Hide(txtMissonOn);
}

}  // namespace zb
