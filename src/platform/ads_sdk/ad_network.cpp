/*
 * Runs the simulated ad network. Load answers and the events of a shown ad become tasks in a queue
 * sorted by due time, and the worker thread, or the caller of DeliverDue when there is no worker,
 * takes them out and runs them without the lock. One mutex guards the queue, the frame clock, the
 * shown ad and the slots' load state; methods ending in Locked expect it to be held. AdNetwork
 * forwards to a shared NetworkCore and registers itself as the current network.
 */
#include "platform/ads_sdk/ad_network.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "platform/ads_sdk/ad_ids.h"
#include "platform/ads_sdk/mobile_ads.h"
#include "platform/ads_sdk/network_core.h"
#include "platform/log.h"

namespace zb::ads {

std::optional<AdNetworkMode> AdNetworkModeFromName(std::string_view name) {
  if (name == "fill") return AdNetworkMode::Fill;
  if (name == "nofill") return AdNetworkMode::NoFill;
  if (name == "offline") return AdNetworkMode::Offline;
  return std::nullopt;
}

const char* AdNetworkModeName(AdNetworkMode mode) {
  switch (mode) {
    case AdNetworkMode::Fill:
      return "fill";
    case AdNetworkMode::NoFill:
      return "nofill";
    case AdNetworkMode::Offline:
      return "offline";
  }
  // Reached only by a value outside the enum, since the switch handles each enumerator.
  return "fill";
}

namespace detail {
namespace {

// Frame times summed over seconds carry rounding; 120 frames of 1/60 s must reach 2 s.
bool Reached(double elapsedSeconds, double thresholdSeconds) {
  return elapsedSeconds + 1e-6 >= thresholdSeconds;
}

}  // namespace

NetworkCore::NetworkCore(AdNetworkSettings settings) : settings_(std::move(settings)) {
  // Without a worker the frame loop delivers the events itself (DeliverDue), on the frame
  // clock only.
  if (!settings_.workerThread) {
    settings_.clock = AdClock::Frames;
    return;
  }
  worker_ = std::thread([this] { WorkerLoop(); });
  // The worker may already be running here, so its id is written under the same lock DeliverDue
  // holds when it reads it.
  std::lock_guard lock(mutex_);
  workerId_ = worker_.get_id();
}

NetworkCore::~NetworkCore() {
  Stop();
}

// Runs twice in a normal teardown, from ~AdNetwork and again from ~NetworkCore; by the second time
// the worker is no longer joinable and the queue is empty.
void NetworkCore::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Both sides may be asleep: the worker on wake_, a frame loop inside DeliverDue on delivered_.
  // Each checks stopping_ when it wakes.
  wake_.notify_all();
  delivered_.notify_all();
  // Joined without the lock, because the worker has to take it again to see stopping_ and leave
  // its loop.
  if (worker_.joinable()) worker_.join();
  // The dropped tasks hold slots; let them go outside the lock.
  decltype(queue_) dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
    showing_.reset();
  }
}

double NetworkCore::NowLocked() const {
  if (settings_.clock == AdClock::Frames) return frameSeconds_;
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

// Only the frame clock gets the rounding allowance; steady clock readings are compared as they
// are.
bool NetworkCore::DueLocked(double dueSeconds) const {
  if (settings_.clock == AdClock::Frames) return Reached(frameSeconds_, dueSeconds);
  return dueSeconds <= NowLocked();
}

// The queue is sorted by due time, so when its first entry is not due, no other one is.
bool NetworkCore::AnyDueLocked() const {
  return !queue_.empty() && DueLocked(queue_.begin()->first.first);
}

void NetworkCore::WorkerLoop() {
  std::unique_lock lock(mutex_);
  const bool frames = settings_.clock == AdClock::Frames;
  while (!stopping_) {
    // On the frame clock even a due event is held back until a thread waits in DeliverDue; this
    // keeps handlers from running in the middle of a frame.
    if (queue_.empty() || (frames && barrierWaiters_ == 0)) {
      wake_.wait(lock);
      continue;
    }
    auto first = queue_.begin();
    if (!DueLocked(first->first.first)) {
      // Frame seconds do not pass while the worker sleeps, so a timed wait would gain nothing. The
      // next post or DeliverDue wakes it.
      if (frames) {
        wake_.wait(lock);
      } else {
        // Re-checked at least hourly, so a huge latency never overflows the wait.
        const double wait = std::min(first->first.first - NowLocked(), 3600.0);
        // Rounded up so the worker does not wake a fraction too early and loop again for nothing.
        wake_.wait_for(lock,
                       std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(wait)));
      }
      continue;
    }
    std::function<void()> task = std::move(first->second);
    queue_.erase(first);
    // Covers the time when the task has left the queue but its handlers still run. Without it
    // DeliverDue could find nothing due and return too early.
    runningTask_ = true;
    // Tasks take the lock themselves and call handlers, which may call back into the network.
    lock.unlock();
    task();
    // Lets go of the captured slot while the lock is still free, so nothing it owns is destroyed
    // under the lock.
    task = nullptr;
    lock.lock();
    runningTask_ = false;
    delivered_.notify_all();
  }
}

// The key is the due time plus a running number: a post at clock 2.0 with a delay of 0.5 is due at
// 2.5, and tasks due at the same time run in the order they were posted. Once the network is
// stopping, new tasks are dropped.
void NetworkCore::PostLocked(double delaySeconds, std::function<void()> task) {
  if (stopping_) return;
  queue_.emplace(std::make_pair(NowLocked() + delaySeconds, nextSequence_++), std::move(task));
  wake_.notify_one();
}

// Even with no delay the event goes through the queue, because the caller holds the lock and
// handlers may call back into the network. The captured pointer keeps the slot alive until
// delivery.
void NetworkCore::PostEventLocked(const std::shared_ptr<AdSlot>& slot, AdEventPayload event) {
  PostLocked(0.0, [slot, event = std::move(event)] { slot->Deliver(event); });
}

void NetworkCore::AdvanceClock(double dtSeconds) {
  std::lock_guard lock(mutex_);
  // The form !(dt > 0) also refuses NaN, which a plain dt <= 0 would let through to isfinite
  // alone.
  if (settings_.clock != AdClock::Frames || !(dtSeconds > 0) || !std::isfinite(dtSeconds)) return;
  frameSeconds_ += dtSeconds;
}

void NetworkCore::DeliverDue() {
  if (!settings_.workerThread) {
    DeliverDueHere();
    return;
  }
  std::unique_lock lock(mutex_);
  // From a handler the worker would wait on itself.
  if (settings_.clock != AdClock::Frames || std::this_thread::get_id() == workerId_) return;
  // Most frames have nothing due: no need to wake the worker for them.
  if (!runningTask_ && !AnyDueLocked()) return;
  // Lets the worker past its frame clock check. It is a count, so one waiter leaving does not shut
  // out another.
  ++barrierWaiters_;
  wake_.notify_one();
  // Handlers may queue more (a reload, a failed load's retry): the wait lasts until nothing
  // due is left and the worker is out of its last task.
  delivered_.wait(lock, [this] { return stopping_ || (!runningTask_ && !AnyDueLocked()); });
  --barrierWaiters_;
}

void NetworkCore::DeliverDueHere() {
  // A handler that steps the frame again must not start a second round inside this one.
  if (delivering_) return;
  delivering_ = true;
  std::unique_lock lock(mutex_);
  // Checked anew after each task, so an event a handler posts without delay still runs in this
  // call, while a reload with a latency of 0.5 waits for the clock to move.
  while (!stopping_ && AnyDueLocked()) {
    auto first = queue_.begin();
    std::function<void()> task = std::move(first->second);
    // Removed before the lock is released, since the handler may change the queue.
    queue_.erase(first);
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
  }
  delivering_ = false;
}

// An invalid id is stored as well: nothing fails here, but each later load is answered with a
// failure that quotes it.
void NetworkCore::Initialize(std::string_view appId) {
  const bool valid = IsValidAppId(appId);
  {
    std::lock_guard lock(mutex_);
    appIdValid_ = valid;
    appId_ = appId;
  }
  if (!valid) {
    LogWarning("ads: application id '" + std::string(appId) +
               "' is not of the form ca-app-pub-<16 digits>~<10 digits>; ads will not load");
  }
}

void NetworkCore::SetPauseOption(bool pause) {
  std::lock_guard lock(mutex_);
  pauseOption_ = pause;
}

bool NetworkCore::PauseOptionOn() const {
  std::lock_guard lock(mutex_);
  return pauseOption_;
}

void NetworkCore::SetMode(AdNetworkMode mode) {
  std::lock_guard lock(mutex_);
  settings_.mode = mode;
}

AdNetworkSettings NetworkCore::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::optional<RecordedRequest> NetworkCore::LastRequest() const {
  std::lock_guard lock(mutex_);
  return lastRequest_;
}

void NetworkCore::Load(const std::shared_ptr<AdSlot>& slot, std::string_view unitId,
                       const AdRequest& request) {
  const bool unitIdValid = IsValidAdUnitId(unitId);
  {
    std::lock_guard lock(mutex_);
    // Recorded before the check below, so LastRequest also reports a request that is then ignored.
    lastRequest_ = RecordedRequest{slot->kind, std::string(unitId), request};
    if (slot->destroyed || slot->loadState == AdSlot::LoadState::Loading) return;
    slot->unitId = unitId;
    // A slot that already held a loaded ad gives it up here: IsLoaded is false until the new
    // answer arrives.
    slot->loadState = AdSlot::LoadState::Loading;
    const std::uint64_t generation = ++slot->loadGeneration;

    // The answer is settled now, as the request leaves; it arrives after the latency.
    AdEventPayload answer;
    // The first matching reason wins, so a bad application id is reported even in Offline mode. A
    // SetMode call made after this point does not change the pending answer.
    if (!appIdValid_) {
      answer.kind = AdEventKind::FailedToLoad;
      answer.message = "Invalid application id '" + appId_ + "' given to MobileAds::Initialize.";
    } else if (!unitIdValid) {
      answer.kind = AdEventKind::FailedToLoad;
      answer.message = "Invalid ad unit id '" + std::string(unitId) +
                       "': expected ca-app-pub-<16 digits>/<10 digits>.";
    } else if (settings_.mode == AdNetworkMode::NoFill) {
      answer.kind = AdEventKind::FailedToLoad;
      answer.message = kNoFillMessage;
    } else if (settings_.mode == AdNetworkMode::Offline) {
      answer.kind = AdEventKind::FailedToLoad;
      answer.message = kOfflineMessage;
    }

    const double latency = settings_.loadLatencySeconds;
    // A negative, infinite or NaN latency counts as zero.
    PostLocked(std::isfinite(latency) && latency > 0 ? latency : 0.0,
               [this, slot, generation, answer = std::move(answer)] {
                 {
                   // The state changes before the handlers run, so an OnAdLoaded handler that
                   // calls IsLoaded or Show finds the ad ready. The lock ends with this block
                   // because those calls take it themselves.
                   std::lock_guard taskLock(mutex_);
                   // A destroyed ad or a newer load makes this answer stale.
                   if (slot->destroyed || slot->loadGeneration != generation) return;
                   slot->loadState = answer.kind == AdEventKind::Loaded ? AdSlot::LoadState::Loaded
                                                                        : AdSlot::LoadState::Idle;
                 }
                 slot->Deliver(answer);
               });
  }
  // Logged outside the lock and on the caller's thread, so the line sits next to its cause.
  if (!unitIdValid) {
    LogWarning("ads: ad unit id '" + std::string(unitId) +
               "' is not of the form ca-app-pub-<16 digits>/<10 digits>; the load fails");
  }
}

bool NetworkCore::IsLoaded(const AdSlot& slot) const {
  std::lock_guard lock(mutex_);
  return slot.loadState == AdSlot::LoadState::Loaded;
}

void NetworkCore::Show(const std::shared_ptr<AdSlot>& slot) {
  // The reason is picked under the lock and logged after it is released.
  const char* refusal = nullptr;
  std::string unitId;
  {
    std::lock_guard lock(mutex_);
    unitId = slot->unitId;
    if (slot->destroyed) {
      refusal = "the ad was destroyed";
    } else if (slot->loadState != AdSlot::LoadState::Loaded) {
      refusal = "no ad is loaded";
    } else if (showing_) {
      refusal = "another ad is showing";
    } else {
      // Showing uses up the loaded ad, so the next one can be requested while this card is still
      // up. That load may overwrite the slot's unit id, which is why the card keeps its own copy.
      slot->loadState = AdSlot::LoadState::Idle;
      showing_ = Showing{slot, slot->unitId, 0.0, false};
    }
  }
  if (refusal) {
    LogWarning(std::string("ads: Show() of ") +
               (slot->kind == AdKind::RewardedVideo ? "rewarded video" : "interstitial") + " '" +
               unitId + "' ignored: " + refusal);
  }
}

// Takes the card away without posting a closed event. A load answer still in the queue sees the
// flag and drops itself.
void NetworkCore::Destroy(const std::shared_ptr<AdSlot>& slot) {
  std::lock_guard lock(mutex_);
  slot->destroyed = true;
  slot->loadState = AdSlot::LoadState::Idle;
  if (showing_ && showing_->slot == slot) showing_.reset();
}

bool NetworkCore::IsShowing() const {
  std::lock_guard lock(mutex_);
  return showing_.has_value();
}

double NetworkCore::CloseAfterLocked(AdKind kind) const {
  return kind == AdKind::RewardedVideo ? settings_.rewardedCloseAfterSeconds
                                       : settings_.interstitialCloseAfterSeconds;
}

std::optional<ShownAd> NetworkCore::Shown() const {
  std::lock_guard lock(mutex_);
  if (!showing_) return std::nullopt;
  ShownAd shown;
  shown.kind = showing_->slot->kind;
  shown.unitId = showing_->unitId;
  shown.elapsedSeconds = showing_->elapsedSeconds;
  shown.videoSeconds = shown.kind == AdKind::RewardedVideo ? settings_.rewardedVideoSeconds : 0.0;
  shown.closeAfterSeconds = CloseAfterLocked(shown.kind);
  shown.closeEnabled = Reached(showing_->elapsedSeconds, shown.closeAfterSeconds);
  // Stays false for an interstitial, which never pays a reward.
  shown.videoFinished = showing_->rewardPaid;
  return shown;
}

void NetworkCore::Tick(double dtSeconds) {
  std::lock_guard lock(mutex_);
  if (!showing_ || !(dtSeconds > 0) || !std::isfinite(dtSeconds)) return;
  Showing& shown = *showing_;
  shown.elapsedSeconds += dtSeconds;
  const AdKind kind = shown.slot->kind;
  // The flag makes the reward a single payment however long the card stays up. With the default
  // settings it falls due at 10 s while the close button works from 5 s, so closing at 6 s gives a
  // closed event and no reward.
  if (kind == AdKind::RewardedVideo && !shown.rewardPaid &&
      Reached(shown.elapsedSeconds, settings_.rewardedVideoSeconds)) {
    shown.rewardPaid = true;
    PostEventLocked(shown.slot, AdEventPayload{AdEventKind::Rewarded, {}, settings_.reward});
  }
  if (settings_.autoClose) {
    const bool done = kind == AdKind::RewardedVideo
                          ? shown.rewardPaid
                          : Reached(shown.elapsedSeconds, CloseAfterLocked(kind));
    // The rewarded event was posted first and has the lower running number, so its handlers run
    // before those of the closed event.
    if (done) CloseShownLocked();
  }
}

// With the default 2 s for an interstitial, a press at 1.5 s returns false and one at 2 s closes
// the card.
bool NetworkCore::RequestClose() {
  std::lock_guard lock(mutex_);
  if (!showing_ || !Reached(showing_->elapsedSeconds, CloseAfterLocked(showing_->slot->kind))) {
    return false;
  }
  CloseShownLocked();
  return true;
}

// Needs a shown ad. The event is posted before the reset because the slot is read from showing_.
void NetworkCore::CloseShownLocked() {
  PostEventLocked(showing_->slot, AdEventPayload{AdEventKind::Closed, {}, {}});
  showing_.reset();
}

}  // namespace detail

namespace {
std::atomic<AdNetwork*> currentNetwork{nullptr};
}  // namespace

// core_ is declared before rewarded_, so it exists when the rewarded ad receives it. The network
// becomes current last, once both are ready to be used.
AdNetwork::AdNetwork(AdNetworkSettings settings)
    : core_(std::make_shared<detail::NetworkCore>(std::move(settings))),
      rewarded_(new RewardBasedVideoAd(core_)) {
  MakeCurrent();
}

AdNetwork::~AdNetwork() {
  AdNetwork* self = this;
  // Clears the pointer only if it still names this network; another one made current since then
  // stays. A failed exchange overwrites its first argument, hence the local copy.
  currentNetwork.compare_exchange_strong(self, nullptr);
  // The worker is joined before the rewarded ad goes, so no handler is running on that object
  // while it is destroyed.
  core_->Stop();
  rewarded_.reset();
}

AdNetwork* AdNetwork::Current() {
  return currentNetwork.load();
}
void AdNetwork::MakeCurrent() {
  currentNetwork.store(this);
}

// The network owns this object, so the reference must not be kept beyond the network's life.
RewardBasedVideoAd& AdNetwork::RewardedVideo() {
  return *rewarded_;
}

void AdNetwork::SetMode(AdNetworkMode mode) {
  core_->SetMode(mode);
}
AdNetworkSettings AdNetwork::settings() const {
  return core_->settings();
}
std::optional<RecordedRequest> AdNetwork::LastRequest() const {
  return core_->LastRequest();
}
void AdNetwork::Initialize(std::string_view appId) {
  core_->Initialize(appId);
}
void AdNetwork::SetPauseOption(bool pause) {
  core_->SetPauseOption(pause);
}

bool AdNetwork::IsShowing() const {
  return core_->IsShowing();
}
std::optional<ShownAd> AdNetwork::Shown() const {
  return core_->Shown();
}
void AdNetwork::Tick(double dtSeconds) {
  core_->Tick(dtSeconds);
}
bool AdNetwork::RequestClose() {
  return core_->RequestClose();
}
bool AdNetwork::PauseOptionOn() const {
  return core_->PauseOptionOn();
}
bool AdNetwork::GameTimeStopped() const {
  return IsShowing() && PauseOptionOn();
}
void AdNetwork::AdvanceClock(double dtSeconds) {
  core_->AdvanceClock(dtSeconds);
}
void AdNetwork::DeliverDue() {
  core_->DeliverDue();
}

}  // namespace zb::ads
