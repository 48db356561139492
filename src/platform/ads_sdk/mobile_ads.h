#pragma once
// The mobile advertising SDK surface the ad manager is written against, served by the local
// AdNetwork (ad_network.h) that is current when the object is made.
//
// Threads. Every event handler runs on the network's worker thread, never inside the call
// that caused it, so handlers should only record what happened (set std::atomic flags) and
// leave the work to the game's Update:
//   OnAdLoaded / OnAdFailedToLoad  loadLatencySeconds after LoadAd, on the network's clock
//                                  (real seconds, or with AdClock::Frames the game seconds
//                                  of AdvanceClock, delivered in AdNetwork::DeliverDue);
//   OnAdRewarded                   queued by the Tick that reaches the end of the video;
//   OnAdClosed                     queued by RequestClose, or by the auto-closing Tick.
// A network delivers one event at a time, in the order they were queued; IsLoaded() is already
// true when OnAdLoaded runs. Events of an ad object that has been destroyed are never
// delivered: once Destroy() or the destructor returns, none of its handlers runs or is running
// (a handler that is mid-call finishes first, so handlers must not wait on the thread that
// destroys the ad). An ad may be destroyed from inside its own handler; the handlers after
// that one are then skipped.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ads_sdk/ad_events.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/ads_sdk/ad_request.h"

namespace zb::ads {

namespace detail {
struct AdSlot;
}

class MobileAds {
 public:
  // Checks the application id ("ca-app-pub-<16 digits>~<10 digits>"). A bad id gives one
  // warning line and every later load fails until a good id is given. Loads do not wait for
  // Initialize.
  static void Initialize(std::string_view appId);
  // Asks that the game's time stand still while a full-screen ad covers it
  // (AdNetwork::PauseOptionOn).
  static void SetAppPauseOption(bool pause);
};

// The shared rewarded-video object, one per network.
class RewardBasedVideoAd {
 public:
  // The current network's object. With no network, a detached object whose loads and shows
  // are refused with a warning line. Valid while that network lives.
  static RewardBasedVideoAd& Instance();

  ~RewardBasedVideoAd();
  RewardBasedVideoAd(const RewardBasedVideoAd&) = delete;
  RewardBasedVideoAd& operator=(const RewardBasedVideoAd&) = delete;

  AdEvent<RewardBasedVideoAd, EventArgs> OnAdLoaded;
  AdEvent<RewardBasedVideoAd, AdFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<RewardBasedVideoAd, Reward> OnAdRewarded;  // only for a video watched to the end
  AdEvent<RewardBasedVideoAd, EventArgs> OnAdClosed;

  // Requests a video for the unit ("ca-app-pub-<16 digits>/<10 digits>"); the answer comes as
  // OnAdLoaded or OnAdFailedToLoad. Ignored while a load is in flight; replaces a loaded video
  // that was not shown. A bad unit id gives one warning line and a failed load.
  void LoadAd(const AdRequest& request, std::string_view unitId);
  bool IsLoaded() const;
  // Shows the loaded video (it is then no longer loaded). Refused with a warning line when
  // nothing is loaded or another ad is showing.
  void Show();

 private:
  friend class AdNetwork;
  explicit RewardBasedVideoAd(std::weak_ptr<detail::NetworkCore> network);

  std::weak_ptr<detail::NetworkCore> network_;
  std::shared_ptr<detail::AdSlot> slot_;
};

// One interstitial unit. Hold it through std::unique_ptr or std::shared_ptr so it can be
// replaced; destroying it at any moment, a load in flight or not, is safe. It may be loaded
// again after it was shown.
class InterstitialAd {
 public:
  // Binds to the current network (none: loads and shows are refused with a warning line).
  explicit InterstitialAd(std::string unitId);
  InterstitialAd(std::string unitId, AdNetwork& network);
  // Destroy().
  ~InterstitialAd();
  InterstitialAd(const InterstitialAd&) = delete;
  InterstitialAd& operator=(const InterstitialAd&) = delete;

  AdEvent<InterstitialAd, EventArgs> OnAdLoaded;
  AdEvent<InterstitialAd, AdFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<InterstitialAd, EventArgs> OnAdClosed;

  // As RewardBasedVideoAd::LoadAd, for this object's unit id.
  void LoadAd(const AdRequest& request);
  bool IsLoaded() const;
  void Show();
  // Ends the ad: a load in flight is dropped, a shown card is taken away without a closed
  // event, and no handler of this object runs after it returns. Later calls are refused.
  void Destroy();

  const std::string& unitId() const { return unitId_; }

 private:
  InterstitialAd(std::string unitId, AdNetwork* network);

  std::string unitId_;
  std::weak_ptr<detail::NetworkCore> network_;
  std::shared_ptr<detail::AdSlot> slot_;
  // Touched by the thread that owns the object (the destructor may run in a handler).
  std::atomic<bool> destroyed_{false};
};

}  // namespace zb::ads
