#include "ads/ads_manager.h"

#include "platform/ads_sdk/mobile_ads.h"
#include "platform/self_reference.h"

namespace zb {
namespace {
OwnedCall endGameHook;
OwnedCall connectFailedHook;
OwnedCall updateDiamondHook;
}  // namespace

Ref<ADSMANAGER> ADSMANAGER::instance;
bool ADSMANAGER::isCodeGame = false;
bool ADSMANAGER::isAdsOpenGame = true;
int32_t ADSMANAGER::idRewardsClick = 0;
AdOffer ADSMANAGER::infoLevelAds;
const InfoDataLevel* ADSMANAGER::infoLevelAdsUnlock = nullptr;
AdOffer ADSMANAGER::infoFreeGift;

void ADSMANAGER::RegisterEndGame(OwnedCall showEndGame) {
  endGameHook = std::move(showEndGame);
}

void ADSMANAGER::RegisterMenu(OwnedCall showConnectFailed, OwnedCall updateDiamond) {
  connectFailedHook = std::move(showConnectFailed);
  updateDiamondHook = std::move(updateDiamond);
}

void ADSMANAGER::ShowEndGame() {
  endGameHook();
}

void ADSMANAGER::ResetStatics() {
  instance.reset();
  isCodeGame = false;
  isAdsOpenGame = true;
  idRewardsClick = 0;
  infoLevelAds = {};
  infoLevelAdsUnlock = nullptr;
  infoFreeGift = {};
  endGameHook = {};
  connectFailedHook = {};
  updateDiamondHook = {};
}

ADSMANAGER::ADSMANAGER() = default;
ADSMANAGER::~ADSMANAGER() = default;

void ADSMANAGER::Awake() {
  KeepFirst(instance, this);
}

// Placeholder until the ad manager proper lands: behaves as if no ad were ever loaded.
void ADSMANAGER::Start() {
  idRewardsClick = 0;
}
void ADSMANAGER::Update() {}
void ADSMANAGER::RequestInterstitial() {}
void ADSMANAGER::RequestRewardBasedVideo() {}

void ADSMANAGER::ShowInterstitial() {
  if (!isAdsOpenGame)
    ShowEndGame();
  else
    isAdsOpenGame = false;
}

void ADSMANAGER::ShowRewardBasedVideo() {
  connectFailedHook();
}

void ADSMANAGER::ClickUnlockLevelAds(const InfoDataLevel* infoDataLevel, AdOffer il) {
  idRewardsClick = 0;
  infoLevelAdsUnlock = infoDataLevel;
  infoLevelAds = std::move(il);
  ShowRewardBasedVideo();
}

}  // namespace zb
