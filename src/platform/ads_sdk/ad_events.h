#pragma once
// Event arguments and the small multicast event the ad objects expose
// (OnAdLoaded += handler). Handlers are called on the ad network's worker thread, never on
// the thread that subscribed them; see mobile_ads.h for which event comes when.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zb::ads {

// Arguments of events that carry nothing (loaded, closed).
struct EventArgs {};

// Arguments of a failed load: one readable sentence ("No fill.").
struct AdFailedToLoadEventArgs {
  std::string message;
};

// What a rewarded video pays when watched to the end.
struct Reward {
  std::string type;
  double amount = 0;
};

// A list of handlers called with (sender, args). Subscribing is thread-safe and may happen
// while the event is being raised (the new handler runs from the next raise on). The sender
// pointer is valid for the duration of the call only.
template <typename Sender, typename Args>
class AdEvent {
 public:
  using Handler = std::function<void(Sender* sender, const Args& args)>;

  AdEvent() = default;
  AdEvent(const AdEvent&) = delete;
  AdEvent& operator=(const AdEvent&) = delete;

  AdEvent& operator+=(Handler handler) {
    if (!handler) return *this;
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
    return *this;
  }

  // Removes every handler.
  void Clear() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
  }

  // Calls every handler in subscription order. Called by the ad objects on the worker thread.
  // Works on a copy so a handler may subscribe or clear. `stillThere` is asked before each
  // handler, so when a handler destroys the event's owner the remaining ones are skipped and
  // the event itself is not touched again.
  template <typename StillThere>
  void Raise(Sender* sender, const Args& args, StillThere stillThere) const {
    std::vector<Handler> copy;
    {
      std::lock_guard lock(mutex_);
      copy = handlers_;
    }
    for (const Handler& handler : copy) {
      if (!stillThere()) return;
      handler(sender, args);
    }
  }
  void Raise(Sender* sender, const Args& args) const {
    Raise(sender, args, [] { return true; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Handler> handlers_;
};

}  // namespace zb::ads
