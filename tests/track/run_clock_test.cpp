// The run's clock: seconds since the start tap, moved on by the frames, following the
// song while it plays, held by a pause.
#include "track/run_clock.h"

#include <gtest/gtest.h>

#include <optional>

namespace zb {
namespace {

TEST(RunClock, StartsAtThePressAndPlacesLaterPressesOfTheFrame) {
  RunClock clock;
  EXPECT_FALSE(clock.running());
  clock.Start(10.004, 10.010);  // a press 6 ms before its frame's end
  EXPECT_TRUE(clock.running());
  EXPECT_NEAR(clock.now(), 0.006, 1e-12);
  EXPECT_NEAR(clock.At(10.007), 0.003, 1e-12);
  clock.BeginFrame(10.010, 10.020, std::nullopt);
  EXPECT_NEAR(clock.now(), 0.016, 1e-12);
  EXPECT_NEAR(clock.At(10.015), 0.011, 1e-12);
  EXPECT_NEAR(clock.At(9.0), 0.006, 1e-12) << "clamped to the frame";
}

// One frame of 10 ms whose clock starts at run time 1 s, against where the song stands.
struct SongCase {
  const char* what;
  std::optional<double> songAtFrameEnd;
  double expectedEnd;
};

TEST(RunClock, FollowsTheSongSmoothlyResyncsAfterADriftAndNeverRunsBackwards) {
  const SongCase cases[] = {
      {"no song: the frame's span", std::nullopt, 1.010},
      {"the song agrees", 1.010, 1.010},
      {"a 2 ms drift: a tenth taken up", 1.012, 1.010 + 0.0002},
      {"a 2 ms lag: a tenth taken up", 1.008, 1.010 - 0.0002},
      // The limit is 4 ms: a drift just inside it is smoothed, one just past it mended.
      {"a 3.5 ms drift: still smoothed", 1.0135, 1.010 + 0.00035},
      {"a 3.5 ms lag: still smoothed", 1.0065, 1.010 - 0.00035},
      {"a 5 ms drift: set to the song", 1.015, 1.015},
      {"a 5 ms lag: set to the song", 1.005, 1.005},
      {"a 20 ms drift: set to the song", 1.030, 1.030},
      {"a stall: 167 ms behind the song, set to it", 1.177, 1.177},
      {"30 ms ahead of the song: held, not moved back", 0.970, 1.000},
  };
  for (const SongCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunClock clock;
    clock.Start(0, 1.0);  // run time 1 s at game time 1 s
    clock.BeginFrame(1.0, 1.010, c.songAtFrameEnd);
    EXPECT_NEAR(clock.now(), c.expectedEnd, 1e-9);
    EXPECT_GE(clock.At(1.005), 1.0 - 1e-12);
  }
}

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
