// The position of a play that the device mixes in blocks, estimated between its mixes.
#include "platform/sound/position_estimate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace {

using Clock = PositionEstimate::Clock;

Clock::time_point At(double seconds) {
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

// A device that mixes every `mix` seconds and runs `rate` times as fast as the steady clock:
// a reading is the position at its last mix. Read at ~60 a second with uneven gaps.
struct BlockDevice {
  double mix;
  double rate = 1;
  double Reading(double t) const { return std::floor(t / mix) * mix * rate; }
};

TEST(PositionEstimate, StaysWithinTwoMillisecondsOfTheTruthBetweenMixesAndNeverAhead) {
  for (const double mix : {0.0107, 0.0213, 0.0425}) {
    SCOPED_TRACE(mix);
    BlockDevice device{mix};
    PositionEstimate estimate;
    double t = 5, worst = 0;
    for (int frame = 0; frame < 600; ++frame) {
      t += 1.0 / 60 + 0.004 * std::sin(frame * 1.7);
      const double e = estimate.Update(1, 1, device.Reading(t), At(t));
      EXPECT_LE(e, t + 1e-9) << "never ahead of the position";
      if (frame > 60) worst = std::max(worst, t - e);
    }
    EXPECT_LT(worst, 0.002);
  }
}

TEST(PositionEstimate, ANewPlayOrPitchStartsAfreshAndASlowClockDoesNotPullItAhead) {
  PositionEstimate estimate;
  BlockDevice device{0.02};
  double t = 0;
  for (int i = 0; i < 120; ++i, t += 1.0 / 60) estimate.Update(1, 1, device.Reading(t), At(t));
  // A new play at 0: its own readings only, not the old play's.
  EXPECT_NEAR(estimate.Update(2, 1, 0, At(t)), 0, 1e-9);
  // A sound clock 0.1 % slow: over a minute the estimate stays within a mix of the readings.
  BlockDevice slow{0.02, 0.999};
  double worstAhead = 0;
  for (int i = 0; i < 3600; ++i, t += 1.0 / 60) {
    const double raw = slow.Reading(t);
    worstAhead = std::max(worstAhead, estimate.Update(3, 1, raw, At(t)) - raw);
  }
  EXPECT_LT(worstAhead, 0.025);
}

}  // namespace
}  // namespace zb
