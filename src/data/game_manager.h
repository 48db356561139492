#pragma once
// GAMEMANAGER: app-wide game state: the level chosen for play, the count of lost games that
// paces interstitials, and the two store links. One instance lives for the app run (the
// boot scene's); a later copy is removed at the end of its frame. Every creation, kept or
// not, sets countLose to 0.
#include <cstdint>
#include <optional>
#include <string>

#include "data/info_data_level.h"
#include "data/practice_request.h"
#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class GAMEMANAGER : public Component {
  ZB_COMPONENT(GAMEMANAGER)
 public:
  // The kept instance; empty before the first one wakes and once it is destroyed.
  static Ref<GAMEMANAGER> ins;
  // The catalogue record of the level chosen for play (owned by GetDataOnGame::listLevels);
  // null until the first level is opened from the menu; never cleared.
  static const InfoDataLevel* infoDataLevel;
  // A practice asked for the next play scene (a card's PRACTICE, the pause panel, --practice);
  // the play scene takes it (and clears it) when it is built.
  static std::optional<PracticeRequest> practice;
  // Lost games since the last reset; raised by one per counted loss.
  static int32_t countLose;
  // The rate link, a build setting (ZIGBEAT_RATE_URL): this game's store page
  // ("market://details?id=" + its store id) on a phone, the project's page on a desktop.
  static const std::string urlRate;
  // "market://details?id=" + the store id of the maker's other game (a build setting).
  static const std::string urlAdsMyGame;

  // RateUs is also the named method "RateUs", for the button bound to it.
  GAMEMANAGER();

  // The end screen's rate action: the click sound, then urlRate opened through the
  // world's link opener (services().links; nothing opens when there is none).
  void RateUs();

  void Awake() override;
};

}  // namespace zb
