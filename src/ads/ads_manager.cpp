#include "ads/ads_manager.h"

#include <utility>

#include "audio/audio_manager.h"
#include "data/data_manager.h"
#include "data/info_data_level.h"
#include "platform/ads_sdk/mobile_ads.h"
#include "platform/log.h"
#include "platform/self_reference.h"
#include "platform/world.h"

namespace zb {
namespace {
OwnedCall connectFailedHook;
OwnedCall updateDiamondHook;
}  // namespace

// The worker thread reaches the manager only through this, under its mutex; the destructor
// cuts it under the same mutex, so it waits for a handler that is running.
struct ADSMANAGER::HandlerLink {
  std::mutex mutex;
  ADSMANAGER* manager = nullptr;
};

namespace {
// Wraps a member handler for an SDK event.
template <class Sender, class Args>
std::function<void(Sender*, const Args&)> Through(
    const std::shared_ptr<ADSMANAGER::HandlerLink>& link,
    void (ADSMANAGER::*handler)(Sender*, const Args&)) {
  return [link, handler](Sender* sender, const Args& args) {
    std::lock_guard lock(link->mutex);
    if (link->manager) (link->manager->*handler)(sender, args);
  };
}
}  // namespace

Ref<ADSMANAGER> ADSMANAGER::instance;
bool ADSMANAGER::isAdsOpenGame = true;
int32_t ADSMANAGER::idRewardsClick = 0;
AdOffer ADSMANAGER::infoLevelAds;
const InfoDataLevel* ADSMANAGER::infoLevelAdsUnlock = nullptr;
AdOffer ADSMANAGER::infoFreeGift;

void ADSMANAGER::RegisterMenu(OwnedCall showConnectFailed, OwnedCall updateDiamond) {
  connectFailedHook = std::move(showConnectFailed);
  updateDiamondHook = std::move(updateDiamond);
}

void ADSMANAGER::ShowEndGame() {
  // Once: the game that asked is over, and a later interstitial belongs to another request.
  std::exchange(endGame_, {})();
}

void ADSMANAGER::ResetStatics() {
  instance.reset();
  isAdsOpenGame = true;
  idRewardsClick = 0;
  infoLevelAds = {};
  infoLevelAdsUnlock = nullptr;
  infoFreeGift = {};
  connectFailedHook = {};
  updateDiamondHook = {};
}

ADSMANAGER::ADSMANAGER() : link(std::make_shared<HandlerLink>()) {
  link->manager = this;
}

ADSMANAGER::~ADSMANAGER() {
  {
    std::lock_guard lock(link->mutex);
    link->manager = nullptr;
  }
  // Destroyed outside the lock: destroying waits for a handler of this ad that is running.
  std::unique_ptr<ads::InterstitialAd> old;
  {
    std::lock_guard lock(interstitialMutex);
    old.swap(interstitial);
  }
}

void ADSMANAGER::Awake() {
  if (world().run().noAds) isCodeGame = true;
  KeepFirst(instance, this);
}

bool ADSMANAGER::IsCodeGame(const World& world) {
  if (world.run().noAds) return true;
  const ADSMANAGER* kept = instance.get();
  return kept && kept->isCodeGame;
}

void ADSMANAGER::Start() {
  if (instance.get() != this) return;  // a later copy does nothing
  idRewardsClick = 0;
  if (isCodeGame) return;
  const std::string& appId = isTestGame ? Test_AppID : Offical_AppID;
  ads::MobileAds::SetAppPauseOption(true);
  ads::MobileAds::Initialize(appId);
  rewardBasedVideo = &ads::RewardBasedVideoAd::Instance();
  rewardBasedVideo->OnAdLoaded += Through(link, &ADSMANAGER::HandleRewardBasedVideoLoaded);
  rewardBasedVideo->OnAdFailedToLoad +=
      Through(link, &ADSMANAGER::HandleRewardBasedVideoFailedToLoad);
  rewardBasedVideo->OnAdRewarded += Through(link, &ADSMANAGER::HandleRewardBasedVideoRewarded);
  rewardBasedVideo->OnAdClosed += Through(link, &ADSMANAGER::HandleRewardBasedVideoClosed);
}

void ADSMANAGER::Update() {
  if (instance.get() != this) return;
  std::vector<std::string> lines;
  {
    std::lock_guard lock(noteMutex);
    lines.swap(notes);
  }
  for (const std::string& line : lines) LogInfo(line);

  // Exchanges, so an event that lands while this step runs is handled once, by a later step.
  if (isVideoDone.exchange(false)) {
    if (isAdsOpenGame)
      isAdsOpenGame = false;  // that was the first-menu interstitial
    else
      ShowEndGame();
    isReloadVideo = false;
  }

  PayPendingReward();
}

void ADSMANAGER::OnDestroy() {
  // The game may close while the finished video's card still shows (the frames stand still
  // then): the reward earned is paid and stored all the same.
  if (instance.get() == this) PayPendingReward();
}

void ADSMANAGER::PayPendingReward() {
  if (isRewardDone.exchange(false)) {
    // The payment is stored even when the offering card, gift or menu has gone meanwhile;
    // only the refresh of what has gone is skipped.
    switch (idRewardsClick) {
      case 0:
        if (infoLevelAdsUnlock) {
          DATAMANAGER::setData(DATAMANAGER::KeyLockLevel + std::to_string(infoLevelAdsUnlock->id),
                               1);
          infoLevelAds.refresh();
        }
        break;
      case 1:
        DATAMANAGER::AddDiamonds(DATAMANAGER::kVideoRewardDiamonds);
        updateDiamondHook();
        break;
      case 2:
        DATAMANAGER::setData(DATAMANAGER::KeyLockChar + std::to_string(infoFreeGift.id), 1);
        infoFreeGift.refresh();
        break;
      default:
        break;
    }
    if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipBuySong();
    isReloadReward = false;
  }
}

void ADSMANAGER::RequestInterstitial() {
  if (isCodeGame) return;
  const std::string& unitId = isTestGame ? Test_VideoID : Offical_VideoID;
  // The old object goes first, outside the lock: destroying it waits for a handler of it
  // that is running, and that handler may itself be asking for this request.
  std::unique_ptr<ads::InterstitialAd> old;
  {
    std::lock_guard lock(interstitialMutex);
    old.swap(interstitial);
  }
  old.reset();

  auto fresh = std::make_unique<ads::InterstitialAd>(unitId);
  fresh->OnAdLoaded += Through(link, &ADSMANAGER::HandleInterstitialLoaded);
  fresh->OnAdFailedToLoad += Through(link, &ADSMANAGER::HandleInterstitialFailedToLoad);
  fresh->OnAdClosed += Through(link, &ADSMANAGER::HandleInterstitialClosed);
  {
    std::lock_guard lock(interstitialMutex);
    // Two requests at once (frame loop and worker): the later one is kept.
    old.swap(interstitial);
    interstitial = std::move(fresh);
    interstitial->LoadAd(CreateAdRequest());
  }
}

void ADSMANAGER::RequestRewardBasedVideo() {
  if (isCodeGame || !rewardBasedVideo) return;
  rewardBasedVideo->LoadAd(CreateAdRequest(), isTestGame ? Test_RewardID : Offical_RewardID);
}

ads::AdRequest ADSMANAGER::CreateAdRequest() const {
  return ads::AdRequest::Builder()
      .AddTestDevice("SIMULATOR")
      .AddTestDevice("0123456789ABCDEF0123456789ABCDEF")
      .AddKeyword("game")
      .SetGender(ads::Gender::Male)
      .SetBirthday(1985, 1, 1)
      .TagForChildDirectedTreatment(false)
      .AddExtra("color_bg", "9B30FF")
      .Build();
}

void ADSMANAGER::ShowInterstitial(OwnedCall showEndGame) {
  endGame_ = std::move(showEndGame);
  {
    std::lock_guard lock(interstitialMutex);
    if (interstitial && interstitial->IsLoaded()) {
      interstitial->Show();
      return;
    }
  }
  isReloadVideo = false;
  RequestInterstitial();
  if (!isAdsOpenGame)
    ShowEndGame();  // the game that asked is over
  else
    isAdsOpenGame = false;  // the first-menu attempt is used up
}

void ADSMANAGER::ShowRewardBasedVideo() {
  if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) {
    rewardBasedVideo->Show();
    return;
  }
  isReloadReward = false;
  RequestRewardBasedVideo();
  connectFailedHook();
}

void ADSMANAGER::ClickUnlockLevelAds(const InfoDataLevel* infoDataLevel, AdOffer il) {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipClick();
  infoLevelAdsUnlock = infoDataLevel;
  OfferReward(0, std::move(il));
}

void ADSMANAGER::OfferReward(int32_t selector, AdOffer offer) {
  idRewardsClick = selector;
  if (selector == 0) infoLevelAds = std::move(offer);
  if (selector == 2) infoFreeGift = std::move(offer);
  if (ADSMANAGER* ads = instance.get()) ads->ShowRewardBasedVideo();
}

// --- handlers (worker thread) ---

void ADSMANAGER::Note(std::string line) {
  std::lock_guard lock(noteMutex);
  notes.push_back(std::move(line));
}

void ADSMANAGER::HandleInterstitialLoaded(ads::InterstitialAd*, const ads::EventArgs&) {
  isReloadVideo = true;
  Note("ads: interstitial loaded");
}

void ADSMANAGER::HandleInterstitialFailedToLoad(ads::InterstitialAd*,
                                                const ads::AdFailedToLoadEventArgs& args) {
  // One retry by itself; after that the next load waits for the next explicit request.
  const bool retry = !isReloadVideo;
  Note("ads: interstitial failed to load: " + args.message + (retry ? " Retrying once." : ""));
  if (retry) {
    RequestInterstitial();
    isReloadVideo = true;
  }
}

void ADSMANAGER::HandleInterstitialClosed(ads::InterstitialAd*, const ads::EventArgs&) {
  isVideoDone = true;
  RequestInterstitial();
}

void ADSMANAGER::HandleRewardBasedVideoLoaded(ads::RewardBasedVideoAd*, const ads::EventArgs&) {
  isReloadReward = true;
  Note("ads: rewarded video loaded");
}

void ADSMANAGER::HandleRewardBasedVideoFailedToLoad(ads::RewardBasedVideoAd*,
                                                    const ads::AdFailedToLoadEventArgs& args) {
  const bool retry = !isReloadReward;
  Note("ads: rewarded video failed to load: " + args.message + (retry ? " Retrying once." : ""));
  if (retry) {
    RequestRewardBasedVideo();
    isReloadReward = true;
  }
}

void ADSMANAGER::HandleRewardBasedVideoClosed(ads::RewardBasedVideoAd*, const ads::EventArgs&) {
  RequestRewardBasedVideo();
}

void ADSMANAGER::HandleRewardBasedVideoRewarded(ads::RewardBasedVideoAd*, const ads::Reward&) {
  isRewardDone = true;
}

}  // namespace zb
