/*
 * Keeps the app-wide play state in statics, which outlast any scene, and lets one kept component
 * answer the rate button.
 */
#include "data/game_manager.h"

#include "audio/audio_manager.h"
#include "platform/game_object.h"
#include "platform/links/link_opener.h"
#include "platform/self_reference.h"
#include "platform/world.h"

namespace zb {
namespace {
constexpr const char* kStorePagePrefix = "market://details?id=";
}  // namespace

Ref<GAMEMANAGER> GAMEMANAGER::ins;
const InfoDataLevel* GAMEMANAGER::infoDataLevel = nullptr;
int32_t GAMEMANAGER::countLose = 0;
std::optional<PracticeRequest> GAMEMANAGER::practice;
const std::string GAMEMANAGER::urlRate = ZIGBEAT_RATE_URL;
const std::string GAMEMANAGER::urlAdsMyGame =
    std::string(kStorePagePrefix) + ZIGBEAT_OTHER_GAME_STORE_ID;

GAMEMANAGER::GAMEMANAGER() {
  // The button finds the action by this text, so both must be spelt alike.
  RegisterMethod("RateUs", [this] { RateUs(); });
}

void GAMEMANAGER::Awake() {
  KeepFirst(ins, this);
  // A copy still finishes its creation step before it goes.
  countLose = 0;
}

void GAMEMANAGER::RateUs() {
  // Sound and link are looked up separately, so a missing audio manager does not stop the page
  // from opening.
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipClick();
  if (LinkOpener* links = world().services().links) links->Open(urlRate);
}

}  // namespace zb
