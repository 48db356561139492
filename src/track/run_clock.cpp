/*
 * Maps game time to run time with one straight segment per frame, from (frameStart_, start_) to
 * (frameEnd_, end_). Starting, resuming and each running frame lay a new segment, and At()
 * interpolates along it.
 */
#include "track/run_clock.h"

#include <algorithm>
#include <cmath>

namespace zb {

void RunClock::Start(double pressTime, double frameEnd, double startsAt) {
  running_ = true;
  paused_ = false;
  frameStart_ = pressTime;
  frameEnd_ = std::max(frameEnd, pressTime);
  start_ = startsAt;
  end_ = startsAt + (frameEnd_ - pressTime) * rate_;
}

void RunClock::SetRate(double rate) {
  if (std::isfinite(rate) && rate > 0) rate_ = rate;
}

void RunClock::Pause(double gameTime) {
  if (!running_) return;
  end_ = At(gameTime);
  running_ = false;
  paused_ = true;
}

void RunClock::Resume(double gameTime, double frameEnd) {
  if (!paused_) return;
  Start(gameTime, frameEnd, end_);
}

void RunClock::BeginFrame(double frameStart, double frameEnd, std::optional<double> songRunTime) {
  if (!running_) return;
  frameStart_ = frameStart;
  frameEnd_ = std::max(frameEnd, frameStart);
  start_ = end_;
  double target = end_ + (frameEnd_ - frameStart_) * rate_;
  if (songRunTime && std::isfinite(*songRunTime)) {
    const double drift = *songRunTime - target;
    // With target at 10.000, a song at 10.002 moves it to 10.0002, while a song at 10.010 is past
    // the limit and sets it to 10.010.
    target = std::abs(drift) > kResyncSeconds ? *songRunTime : target + drift * kDriftTakenUp;
  }
  end_ = std::max(start_, target);
}

double RunClock::At(double gameTime) const {
  const double span = frameEnd_ - frameStart_;
  // An empty span, as before the first Start, would divide by zero below, so the reading is end_.
  if (!(span > 0)) return end_;
  const double share = std::clamp((gameTime - frameStart_) / span, 0.0, 1.0);
  return start_ + share * (end_ - start_);
}

}  // namespace zb
