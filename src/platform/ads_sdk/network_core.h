#pragma once
// Inside the ads SDK: the network's state and worker thread, shared by AdNetwork (which owns
// it) and the ad objects (which hold it weakly). Not for use outside src/platform/ads_sdk.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/ads_sdk/ad_events.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/ads_sdk/ad_request.h"

namespace zb::ads::detail {

enum class AdEventKind { Loaded, FailedToLoad, Rewarded, Closed };

struct AdEventPayload {
  AdEventKind kind = AdEventKind::Loaded;
  std::string message;  // FailedToLoad
  Reward reward;        // Rewarded
};

// One ad object's share of the network. The network side (load state) is guarded by the
// core's mutex; the delivery gate decides whether the object is still there to hear events.
struct AdSlot {
  // Raises the event on the owner; `stillThere` reads the gate (see AdEvent::Raise).
  using Dispatch =
      std::function<void(const AdEventPayload&, const std::function<bool()>& stillThere)>;
  AdSlot(AdKind adKind, Dispatch dispatchToOwner)
      : kind(adKind), dispatch_(std::move(dispatchToOwner)) {}

  enum class LoadState { Idle, Loading, Loaded };

  const AdKind kind;
  // Guarded by NetworkCore::mutex_.
  std::string unitId;
  LoadState loadState = LoadState::Idle;
  std::uint64_t loadGeneration = 0;
  bool destroyed = false;

  // Calls the owner's dispatch unless the owner has closed the gate. Holds the gate while the
  // handlers run so Close() waits for a running handler; recursive so a handler may destroy
  // its own ad.
  void Deliver(const AdEventPayload& event) {
    std::lock_guard lock(gate_);
    if (open_) dispatch_(event, [this] { return open_; });
  }
  // After this returns no dispatch runs on another thread, and none will start.
  void CloseGate() {
    std::lock_guard lock(gate_);
    open_ = false;
  }

 private:
  const Dispatch dispatch_;
  std::recursive_mutex gate_;
  bool open_ = true;
};

class NetworkCore {
 public:
  explicit NetworkCore(AdNetworkSettings settings);
  ~NetworkCore();
  NetworkCore(const NetworkCore&) = delete;
  NetworkCore& operator=(const NetworkCore&) = delete;

  // Joins the worker and drops the events not yet delivered. Safe to call twice.
  void Stop();

  void Initialize(std::string_view appId);
  void SetPauseOption(bool pause);
  bool PauseOptionOn() const;
  void SetMode(AdNetworkMode mode);
  AdNetworkSettings settings() const;
  std::optional<RecordedRequest> LastRequest() const;

  void Load(const std::shared_ptr<AdSlot>& slot, std::string_view unitId, const AdRequest& request);
  bool IsLoaded(const AdSlot& slot) const;
  void Show(const std::shared_ptr<AdSlot>& slot);
  void Destroy(const std::shared_ptr<AdSlot>& slot);

  bool IsShowing() const;
  std::optional<ShownAd> Shown() const;
  void Tick(double dtSeconds);
  bool RequestClose();

  void AdvanceClock(double dtSeconds);
  void DeliverDue();

 private:
  using Clock = std::chrono::steady_clock;

  struct Showing {
    std::shared_ptr<AdSlot> slot;
    std::string unitId;
    double elapsedSeconds = 0;
    bool rewardPaid = false;
  };

  double CloseAfterLocked(AdKind kind) const;
  void CloseShownLocked();
  // The network clock's present time, in seconds (see AdClock).
  double NowLocked() const;
  bool DueLocked(double dueSeconds) const;
  bool AnyDueLocked() const;
  void PostLocked(double delaySeconds, std::function<void()> task);
  void PostEventLocked(const std::shared_ptr<AdSlot>& slot, AdEventPayload event);
  void WorkerLoop();
  // DeliverDue where there are no threads: the due tasks run here, in due order.
  void DeliverDueHere();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Signalled each time the worker has finished a task (DeliverDue waits on it).
  std::condition_variable delivered_;
  AdNetworkSettings settings_;
  const Clock::time_point start_ = Clock::now();
  double frameSeconds_ = 0;  // AdClock::Frames: the game seconds handed over so far
  bool appIdValid_ = true;
  std::string appId_;
  bool pauseOption_ = false;
  std::optional<RecordedRequest> lastRequest_;
  std::optional<Showing> showing_;
  // Due time (network-clock seconds) and a sequence number keep events with the same due
  // time in queue order.
  std::map<std::pair<double, std::uint64_t>, std::function<void()>> queue_;
  std::uint64_t nextSequence_ = 0;
  bool runningTask_ = false;  // the worker is in a task, outside the lock
  // AdClock::Frames: callers waiting in DeliverDue; the worker delivers only while one waits,
  // so no handler runs in the middle of a frame.
  int barrierWaiters_ = 0;
  bool stopping_ = false;
  bool delivering_ = false;  // DeliverDueHere is running its tasks
  std::thread worker_;
  std::thread::id workerId_;
};

}  // namespace zb::ads::detail
