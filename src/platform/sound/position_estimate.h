#pragma once
// PositionEstimate: where a play that a sound device mixes in blocks stands now.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>

namespace zb {

// OpenAL moves a source's offset on once per mix of the device (every 10-25 ms), so a
// position read between mixes lags by up to a mix. A channel playing in real time estimates
// the position now from its recent readings: each reading, moved on by the time since it
// was taken, is a lower bound of the position now, and the highest of the last second's is
// within a small part of a mix of the truth. Forgetting readings after a second keeps a
// sound clock that runs a little slower than the steady clock from pulling the estimate
// ahead.
class PositionEstimate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kWindowSeconds = 1.0;

  // The position at `now`, from the newest reading `raw` (seconds) of play `serial`, which
  // plays at `pitch`.
  double Update(uint64_t serial, double pitch, double raw, Clock::time_point now) {
    if (serial != serial_ || pitch != pitch_) {
      readings_.clear();
      serial_ = serial;
      pitch_ = pitch;
    }
    if (readings_.empty() || raw != readings_.back().raw) readings_.push_back({raw, now});
    while (readings_.size() > 1 && Seconds(now - readings_.front().at) > kWindowSeconds)
      readings_.pop_front();
    double best = raw;
    for (const Reading& r : readings_) best = std::max(best, r.raw + Seconds(now - r.at) * pitch);
    return best;
  }
  // Drops the readings: the play stood still (paused) or jumped, so they no longer tell
  // where it stands.
  void Forget() { readings_.clear(); }

 private:
  struct Reading {
    double raw;
    Clock::time_point at;
  };
  static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
  std::deque<Reading> readings_;
  uint64_t serial_ = 0;
  double pitch_ = 1;
};

}  // namespace zb
