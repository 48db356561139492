#pragma once
// The simulated ad network behind the SDK classes of mobile_ads.h. It sends no network
// traffic: a load is answered by the network's own worker thread after a latency, with an ad
// (Fill), "No fill." (NoFill) or a network error (Offline). A shown ad is a full-screen card
// whose clock the frame loop advances with Tick; the presentation layer draws it from Shown().
//
// The app owns exactly one AdNetwork and keeps it alive while any ad object is in use. The SDK
// classes reach it through AdNetwork::Current(): constructing a network makes it current, and
// destroying the current one leaves no current network. Every member is thread-safe; the
// presentation members (Tick, RequestClose, Shown) and the clock members (AdvanceClock,
// DeliverDue) are meant for the frame loop.
//
// Clocks. A load's latency is counted on the network's clock, one of two:
//   AdClock::Real    real seconds (steady clock) since the network started: a window, where
//                    frames follow real time. The worker delivers each event once it is due.
//   AdClock::Frames  game seconds the frame loop hands over with AdvanceClock: headless runs,
//                    whose frames go far faster than real time. An event is due once the
//                    clock has reached its time (within a microsecond, so 30 frames of
//                    1/60 s reach 0.5 s), and the worker delivers due events only while the
//                    frame loop waits in DeliverDue. A frame loop that calls AdvanceClock(dt)
//                    and then DeliverDue() at the start of every frame sees every event in the
//                    same frame on every machine, and no handler runs during its frames.
// Either way the handlers run on the worker thread, never inside the call that caused them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ads_sdk/ad_events.h"
#include "platform/ads_sdk/ad_request.h"
#include "platform/compat/threads.h"

namespace zb::ads {

class RewardBasedVideoAd;
namespace detail {
class NetworkCore;
}

enum class AdNetworkMode { Fill, NoFill, Offline };

// Which seconds a load's latency counts (see the top of this file).
enum class AdClock { Real, Frames };

// "fill", "nofill", "offline" (the app's --ads= values); empty for anything else.
std::optional<AdNetworkMode> AdNetworkModeFromName(std::string_view name);
const char* AdNetworkModeName(AdNetworkMode mode);

struct AdNetworkSettings {
  AdNetworkMode mode = AdNetworkMode::Fill;
  // Seconds on the network's clock between LoadAd and its loaded / failed event.
  double loadLatencySeconds = 0.5;
  AdClock clock = AdClock::Real;
  // Rewarded video length and when its close button comes on, in Tick seconds.
  double rewardedVideoSeconds = 10.0;
  double rewardedCloseAfterSeconds = 5.0;
  // When an interstitial's close button comes on, in Tick seconds.
  double interstitialCloseAfterSeconds = 2.0;
  // Headless runs: a shown ad closes itself as soon as it may (interstitial when its close
  // button comes on, rewarded video at its end, after the reward).
  bool autoClose = false;
  // What a rewarded video watched to the end pays.
  Reward reward{"coins", 1};
  // False: no worker thread; DeliverDue runs the handlers due by the frame clock on its
  // caller's thread, and the network keeps the frame clock whatever `clock` says. Builds
  // without threads (the browser's) have no other way.
  bool workerThread = kHaveThreads;
};

// The failure messages of a load, for handlers that want to tell them apart.
inline constexpr std::string_view kNoFillMessage = "No fill.";
inline constexpr std::string_view kOfflineMessage =
    "Network error: the ad network cannot be reached.";

enum class AdKind { Interstitial, RewardedVideo };

// The full-screen card the presentation layer draws while an ad shows. Seconds are Tick
// seconds since Show.
struct ShownAd {
  AdKind kind = AdKind::Interstitial;
  std::string unitId;
  double elapsedSeconds = 0;
  double videoSeconds = 0;       // rewarded: the video's length; interstitial: 0
  double closeAfterSeconds = 0;  // when the close button comes on
  bool closeEnabled = false;
  bool videoFinished = false;  // rewarded: watched to the end, reward paid
};

// The last load request the network received.
struct RecordedRequest {
  AdKind kind = AdKind::Interstitial;
  std::string unitId;
  AdRequest request;
};

class AdNetwork {
 public:
  // Starts the worker thread and makes this network current.
  explicit AdNetwork(AdNetworkSettings settings = {});
  // Joins the worker; events not yet delivered are dropped. The network's RewardBasedVideoAd
  // goes with it; interstitials that outlive it fail their later loads with a warning.
  // Never call from an ad event handler.
  ~AdNetwork();
  AdNetwork(const AdNetwork&) = delete;
  AdNetwork& operator=(const AdNetwork&) = delete;

  // The network the SDK classes use; null when there is none.
  static AdNetwork* Current();
  // Makes this network current again (only needed when several exist at once).
  void MakeCurrent();

  // The network's shared rewarded-video object (RewardBasedVideoAd::Instance() when current).
  RewardBasedVideoAd& RewardedVideo();

  // Applies to loads requested from now on.
  void SetMode(AdNetworkMode mode);
  AdNetworkSettings settings() const;
  std::optional<RecordedRequest> LastRequest() const;

  // MobileAds::Initialize and MobileAds::SetAppPauseOption land here.
  void Initialize(std::string_view appId);
  void SetPauseOption(bool pause);

  // --- Presentation (frame loop) ---
  bool IsShowing() const;
  // The shown card, or empty when no ad shows.
  std::optional<ShownAd> Shown() const;
  // Advances the shown ad's clock by dt real seconds (ignored when nothing shows, dt <= 0).
  // Reaching the end of a rewarded video queues the rewarded event; with autoClose the ad
  // may close here.
  void Tick(double dtSeconds);
  // The player pressed close. Ignored (returns false) while nothing shows or the close button
  // is still off; otherwise the card goes and the closed event is queued.
  bool RequestClose();
  // Whether the game asked that its time stand still while a full-screen ad shows.
  bool PauseOptionOn() const;
  // IsShowing() && PauseOptionOn(): the frame loop should not advance the game's time.
  bool GameTimeStopped() const;

  // --- The frame clock (AdClock::Frames; with the real clock both return at once) ---
  // Moves the clock on by dt seconds (ignored when dt <= 0 or not finite). What falls due
  // waits for the next DeliverDue.
  void AdvanceClock(double dtSeconds);
  // Lets the worker deliver, and blocks until it has run the handlers of every event due at
  // or before the clock's present time, also those that such handlers queue and that are
  // already due; a load a handler requests is answered later, by the clock. Events of an ad
  // destroyed meanwhile (also by a handler) are dropped as ever. Returns at once on the
  // worker thread (from a handler) and once the network is stopping. A handler that waits on
  // the thread calling DeliverDue would never let it return.
  void DeliverDue();

 private:
  friend class InterstitialAd;
  std::shared_ptr<detail::NetworkCore> core_;
  std::unique_ptr<RewardBasedVideoAd> rewarded_;
};

}  // namespace zb::ads
