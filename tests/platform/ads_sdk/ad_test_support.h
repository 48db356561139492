#pragma once
// Helpers for the ads tests: a thread-safe record of the events an ad object heard, and a
// way to wait until the network has delivered everything queued so far.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads_sdk/ad_network.h"
#include "platform/ads_sdk/mobile_ads.h"

namespace zb::ads::testing {

inline constexpr char kAppId[] = "ca-app-pub-1234567890123456~1234567890";
inline constexpr char kUnitId[] = "ca-app-pub-1234567890123456/0987654321";
inline constexpr char kOtherUnitId[] = "ca-app-pub-1234567890123456/1111111111";
inline constexpr auto kDeadline = std::chrono::seconds(20);

inline AdNetworkSettings FastSettings(AdNetworkMode mode = AdNetworkMode::Fill) {
  AdNetworkSettings settings;
  settings.mode = mode;
  settings.loadLatencySeconds = 0.01;
  return settings;
}

// Events as text ("loaded", "failed:No fill.", "rewarded:coins:1", "closed") with the thread
// each came on.
class EventRecord {
 public:
  // Notifies under the lock: once a waiter sees the event, the worker no longer touches us,
  // so the record may be destroyed right after the wait.
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }

  // Waits (generously) until `count` events arrived; false on timeout.
  bool WaitForCount(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return events_.size() >= count; });
  }

  // Waits (generously) until `event` arrived `times` times in all; false on timeout.
  bool WaitForOccurrences(const std::string& event, size_t times) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return CountLocked(event) >= times; });
  }
  size_t Count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return CountLocked(event);
  }

  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  size_t CountLocked(const std::string& event) const {
    return static_cast<size_t>(std::count(events_.begin(), events_.end(), event));
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<std::thread::id> threads_;
};

inline std::string RewardText(const Reward& reward) {
  return "rewarded:" + reward.type + ":" + std::to_string(static_cast<int>(reward.amount));
}

inline void Record(InterstitialAd& ad, EventRecord& record) {
  ad.OnAdLoaded += [&record](InterstitialAd*, const EventArgs&) { record.Add("loaded"); };
  ad.OnAdFailedToLoad += [&record](InterstitialAd*, const AdFailedToLoadEventArgs& args) {
    record.Add("failed:" + args.message);
  };
  ad.OnAdClosed += [&record](InterstitialAd*, const EventArgs&) { record.Add("closed"); };
}

inline void Record(RewardBasedVideoAd& ad, EventRecord& record) {
  ad.OnAdLoaded += [&record](RewardBasedVideoAd*, const EventArgs&) { record.Add("loaded"); };
  ad.OnAdFailedToLoad += [&record](RewardBasedVideoAd*, const AdFailedToLoadEventArgs& args) {
    record.Add("failed:" + args.message);
  };
  ad.OnAdRewarded +=
      [&record](RewardBasedVideoAd*, const Reward& reward) { record.Add(RewardText(reward)); };
  ad.OnAdClosed += [&record](RewardBasedVideoAd*, const EventArgs&) { record.Add("closed"); };
}

// Returns once every event queued on `network` before the call has been delivered: a fresh
// interstitial's load is answered after them (events leave in due-time order, one at a time).
inline bool DrainEvents(AdNetwork& network) {
  EventRecord marker;
  InterstitialAd probe(kOtherUnitId, network);
  Record(probe, marker);
  probe.LoadAd(AdRequest::Builder().Build());
  return marker.WaitForCount(1);
}

}  // namespace zb::ads::testing
