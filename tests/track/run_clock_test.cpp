#include "track/run_clock.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

// A pause holds the run's clock at the press's moment inside its frame, whatever the frames
// and the song do meanwhile, and the clock goes on from there at the moment the pause ends,
// also inside a frame.
TEST(RunClockPause, HoldsAtThePressAndGoesOnFromTheResume) {
  RunClock clock;
  clock.Start(10.0, 10.01);  // run time 0 at game time 10
  clock.BeginFrame(10.01, 10.02, std::nullopt);
  EXPECT_NEAR(clock.now(), 0.02, 1e-12);
  clock.Pause(10.015);
  EXPECT_TRUE(clock.paused());
  EXPECT_FALSE(clock.running());
  EXPECT_NEAR(clock.now(), 0.015, 1e-12);
  clock.BeginFrame(10.02, 10.03, 5.0);  // frames and a song position move it no more
  EXPECT_NEAR(clock.now(), 0.015, 1e-12);
  clock.Resume(12.004, 12.01);
  EXPECT_FALSE(clock.paused());
  EXPECT_NEAR(clock.At(12.004), 0.015, 1e-12);
  EXPECT_NEAR(clock.now(), 0.015 + 0.006, 1e-12);
  clock.BeginFrame(12.01, 12.02, std::nullopt);
  EXPECT_NEAR(clock.now(), 0.031, 1e-12);
}

TEST(RunClockPause, APauseBeforeTheStartOrAResumeWithoutOneChangesNothing) {
  RunClock clock;
  clock.Pause(1.0);
  EXPECT_FALSE(clock.paused());
  clock.Start(2.0, 2.01);
  clock.Resume(3.0, 3.01);
  EXPECT_NEAR(clock.now(), 0.01, 1e-12);
}

}  // namespace
}  // namespace zb
