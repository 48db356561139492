#pragma once
// ADSMANAGER: the app-wide ad manager. It loads interstitials and rewarded videos ahead of
// time through the ad SDK, shows them on request, retries a failed load once, and pays the
// reward the player chose once a rewarded video has been watched to the end.
//
// It sits below the play scene and the menu: they call it, and where the game's design has
// it call them (the end screen, the menu's pop-up and diamond count, an offering card's
// refresh) they hand it what to call, registered when they start or given with the offer.
// Every callback names the component it belongs to; once that has gone the call is skipped.
//
// Threads: the SDK's handlers run on the network's worker thread. They only set the four
// flags (atomics) and start the next load; everything that changes the game happens in
// Update, on the frame loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

struct InfoDataLevel;
class World;

namespace ads {
class AdRequest;
class InterstitialAd;
class RewardBasedVideoAd;
struct EventArgs;
struct AdFailedToLoadEventArgs;
struct Reward;
}  // namespace ads

// A callback that belongs to a component: called only while that component lives.
struct OwnedCall {
  Ref<Component> owner;
  std::function<void()> call;
  // Calls it when the owner lives; returns whether it was called.
  bool operator()() const {
    if (!owner || !call) return false;
    call();
    return true;
  }
};

// What an offering card hands the ad manager with its offer: the card's refresh
// (InfoLevel::ShowInfoLevel, InfoFreeGift::LoadInfo) and, for a gift, the character id.
struct AdOffer {
  OwnedCall refresh;
  int32_t id = 0;
};

class ADSMANAGER : public Component {
  ZB_COMPONENT(ADSMANAGER)
 public:
  // The kept instance (keep-the-first); empty before the boot scene's wakes.
  static Ref<ADSMANAGER> instance;
  // The first-menu interstitial has not been tried yet this app run. A run that skips the
  // menu clears it before the boot scene.
  static bool isAdsOpenGame;
  // Which reward the next watched rewarded video pays: 0 a level unlock, 1 30 diamonds,
  // 2 a gift character; any other value nothing.
  static int32_t idRewardsClick;
  // The level card to refresh after a level unlock (selector 0).
  static AdOffer infoLevelAds;
  // The level a selector-0 reward unlocks (a catalogue record; null until offered).
  static const InfoDataLevel* infoLevelAdsUnlock;
  // The gift card whose character (id) a selector-2 reward owns, with its refresh.
  static AdOffer infoFreeGift;

  // --- hooks the higher rooms register (each skipped once its owner has gone) ---
  // The menu's connection-failed pop-up (setConnectFailed(true)) and diamond refresh
  // (UpdateDiamond), registered when the menu starts. (The end screen of a game comes with
  // the game's own request: ShowInterstitial.)
  static void RegisterMenu(OwnedCall showConnectFailed, OwnedCall updateDiamond);

  // Resets the statics and hooks to their values at app start (tests).
  static void ResetStatics();

  // This manager runs without ads: the run asked for none (RunParameters::noAds, taken when
  // it wakes) or its settings file was bad (LoadAdsSettings). Nothing is initialised or
  // requested then. Set before the manager starts; only read after.
  bool isCodeGame = false;
  // The game runs without ads: the run asked for none, or the kept manager has none.
  static bool IsCodeGame(const World& world);

  // The six ids, in declaration order; set from assets/ads.json by the boot scene.
  std::string Offical_AppID;
  std::string Offical_VideoID;
  std::string Offical_RewardID;
  std::string Test_AppID;
  std::string Test_VideoID;
  std::string Test_RewardID;

  ADSMANAGER();
  ~ADSMANAGER() override;

  void Awake() override;
  void Start() override;
  // The per-frame step: the closed interstitial and the watched video's reward.
  void Update() override;
  void OnDestroy() override;
  // Pays and stores the reward of a video watched to its end, once (the frame step calls it;
  // so does the manager's end, for a game closed on the reward card).
  void PayPendingReward();

  // Requests and shows. RequestInterstitial and RequestRewardBasedVideo are also called by
  // the handlers on the network's worker thread; the rest (but the handlers) is for the
  // frame loop.
  void RequestInterstitial();
  void RequestRewardBasedVideo();
  // Shows the loaded interstitial; with none loaded, requests one and then opens the end
  // screen (a game asked) or uses up the first-menu attempt (isAdsOpenGame). A game that asks
  // hands its end screen (GAMEPLAYMANAGER::ShowEndGame) with the request: it is called when
  // the interstitial closes, or at once with none loaded, and skipped if that game has gone.
  void ShowInterstitial(OwnedCall showEndGame = {});
  // Shows the loaded rewarded video; with none loaded, requests one and shows the menu's
  // connection-failed pop-up. The reward is paid by Update once the video was watched.
  void ShowRewardBasedVideo();
  // The level card's video offer for a type-1 level: the click sound, the level kept, then
  // OfferReward(0, the card's refresh).
  void ClickUnlockLevelAds(const InfoDataLevel* infoDataLevel, AdOffer il);
  // The one way to offer a rewarded video: what it pays (`selector`: 0 the level kept by
  // ClickUnlockLevelAds, 1 30 diamonds, 2 the gift character `offer.id`) and the card to
  // refresh after, kept in the statics the payout reads (idRewardsClick, infoLevelAds,
  // infoFreeGift: set here only); then the video is shown (ShowRewardBasedVideo) when the
  // ad manager is there.
  static void OfferReward(int32_t selector, AdOffer offer = {});

  // The request every load carries: two test devices, a keyword, targeting and one extra.
  ads::AdRequest CreateAdRequest() const;

  // The SDK's event handlers, called on the network's worker thread. They only set the four
  // flags and start the next load.
  void HandleInterstitialLoaded(ads::InterstitialAd* sender, const ads::EventArgs& args);
  void HandleInterstitialFailedToLoad(ads::InterstitialAd* sender,
                                      const ads::AdFailedToLoadEventArgs& args);
  void HandleInterstitialClosed(ads::InterstitialAd* sender, const ads::EventArgs& args);
  void HandleRewardBasedVideoLoaded(ads::RewardBasedVideoAd* sender, const ads::EventArgs& args);
  void HandleRewardBasedVideoFailedToLoad(ads::RewardBasedVideoAd* sender,
                                          const ads::AdFailedToLoadEventArgs& args);
  void HandleRewardBasedVideoClosed(ads::RewardBasedVideoAd* sender, const ads::EventArgs& args);
  void HandleRewardBasedVideoRewarded(ads::RewardBasedVideoAd* sender, const ads::Reward& args);

  // The handlers' way to the manager (worker thread); defined in the .cpp.
  struct HandlerLink;

 private:
  bool isTestGame = false;  // not exposed; the publisher's own ids are used
  // Guarded by interstitialMutex: the worker thread replaces it (reload after a close or a
  // failure) while the frame loop may ask whether it is loaded.
  std::unique_ptr<ads::InterstitialAd> interstitial;
  ads::RewardBasedVideoAd* rewardBasedVideo = nullptr;
  std::atomic<bool> isReloadVideo{false};
  std::atomic<bool> isReloadReward{false};
  std::atomic<bool> isVideoDone{false};
  std::atomic<bool> isRewardDone{false};

  // The end screen of the game that asked for the interstitial on show (frame loop only).
  OwnedCall endGame_;
  void ShowEndGame();

  std::mutex interstitialMutex;
  // The handlers reach the manager through this link, which the destructor cuts: the shared
  // rewarded-video object keeps its handlers after the manager has gone.
  std::shared_ptr<HandlerLink> link;
  // Lines the handlers leave for the frame loop to log (they never log on the worker).
  std::mutex noteMutex;
  std::vector<std::string> notes;
  void Note(std::string line);
};

}  // namespace zb
