#include "app/frame_time_snap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zb {
namespace {

constexpr double kPeriod = 1.0 / 60;
constexpr double kTolerance = 0.001;

TEST(FrameTimeSnap, JitteringFramesAreGivenThePeriodAndTheClockKeepsToTheWall) {
  FrameTimeSnap snap(kPeriod, kTolerance);
  // Frames a fraction of a millisecond either side of the period, as a display gives them.
  const std::vector<double> jitter = {+0.0004, -0.0003, +0.0002, -0.0006, +0.0001, +0.0005,
                                      -0.0002, -0.0004, +0.0003, +0.0000, -0.0001, +0.0001};
  double wall = 0, given = 0;
  for (int round = 0; round < 100; ++round)
    for (double j : jitter) {
      const double dt = snap.Next(kPeriod + j);
      EXPECT_DOUBLE_EQ(dt, kPeriod);
      wall += kPeriod + j;
      given += dt;
      EXPECT_LT(std::fabs(wall - given), kTolerance);
    }
}

// A display a little slower than it says (59.5 Hz for 60): most frames are still given the
// period, and the game's clock never strays from the wall's by more than the tolerance.
TEST(FrameTimeSnap, ADisplayOffItsPeriodStillKeepsTheClockToTheWall) {
  FrameTimeSnap snap(kPeriod, kTolerance);
  double wall = 0, given = 0;
  int snapped = 0;
  for (int frame = 0; frame < 1000; ++frame) {
    const double dt = snap.Next(1.0 / 59.5);
    if (dt == kPeriod) ++snapped;
    wall += 1.0 / 59.5;
    given += dt;
    EXPECT_LE(std::fabs(wall - given), kTolerance + 1e-12) << "frame " << frame;
  }
  EXPECT_GT(snapped, 850);  // one in eight carries the millisecond it owes
}

TEST(FrameTimeSnap, FramesFarFromThePeriodAreGivenAsMeasured) {
  struct Case {
    const char* what;
    double measured;
  };
  for (const Case& c : {Case{"a stall", 0.120}, Case{"a missed refresh", 2 * kPeriod},
                        Case{"a rest until an event", 1.5}, Case{"a short frame", 0.004}}) {
    FrameTimeSnap snap(kPeriod, kTolerance);
    EXPECT_DOUBLE_EQ(snap.Next(c.measured), c.measured) << c.what;
  }
}

TEST(FrameTimeSnap, WhatASnapLeftOverIsGivenWithTheNextLongFrame) {
  FrameTimeSnap snap(kPeriod, kTolerance);
  double given = snap.Next(kPeriod + 0.0008);  // 0.8 ms carried
  given += snap.Next(0.100);                   // a stall takes it
  EXPECT_NEAR(given, kPeriod + 0.0008 + 0.100, 1e-12);
  EXPECT_DOUBLE_EQ(snap.Next(kPeriod), kPeriod);  // nothing left to carry
}

}  // namespace
}  // namespace zb
