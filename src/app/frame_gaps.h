#pragma once
// FrameGaps: the intervals between the game's frames, as the JSON line of a game in a window
// reports them. An ad that stops the game's time is not the game's frame: the interval across
// it (from the last frame before the ad to the first after it) is left out, and so is an
// interval in which an ad showed over a running game.
#include <chrono>

namespace zb {

class FrameGaps {
 public:
  using Clock = std::chrono::steady_clock;

  // An ad shows, or showed since the last game frame.
  void AdShown() { adSinceLastFrame_ = true; }

  // A game frame at `now`: its interval in ms, or 0 for the first frame and for one across
  // an ad.
  double Frame(Clock::time_point now) {
    const bool measured = started_ && !adSinceLastFrame_;
    const double ms = measured ? std::chrono::duration<double, std::milli>(now - last_).count() : 0;
    last_ = now;
    started_ = true;
    adSinceLastFrame_ = false;
    return ms;
  }

 private:
  Clock::time_point last_;
  bool started_ = false;
  bool adSinceLastFrame_ = false;
};

}  // namespace zb
