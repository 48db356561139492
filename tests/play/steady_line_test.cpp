// The steady line's geometry: a tap's straight starts on the corner's line along the new
// heading, as far from the corner as the ball was, and the ball's look eases onto it over a
// quarter of a second.
#include "play/steady_line.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

TEST(SteadyLineTest, AnEarlyTurnGoesOnFromTheCornersLineAndTheLookEasesOntoIt) {
  SteadyLine steady;
  // Running up (+y) to the corner at (0, 100); tapped 12 units early and 5 to the right of
  // the line; turned left to 45 degrees (facing (-0.71, 0.71)).
  const Vec3 ball{5, 88, -3};
  const Vec3 start = steady.Tap(ball, {0, 100, 0}, 0, 45, 2.0);
  const float r = 0.70710678f;
  EXPECT_NEAR(start.x, 0 + r * 12, 1e-4);  // 12 units before the corner on the new line
  EXPECT_NEAR(start.y, 100 - r * 12, 1e-4);
  EXPECT_EQ(start.z, -3);
  const Vec3 whole = steady.OffsetAt(2.0);
  EXPECT_NEAR(whole.x, ball.x - start.x, 1e-5);
  EXPECT_NEAR(whole.y, ball.y - start.y, 1e-5);
  const Vec3 half = steady.OffsetAt(2.0 + SteadyLine::kEaseSeconds / 2);
  EXPECT_NEAR(half.x, whole.x / 2, 1e-4) << "smoothly: half way at half the time";
  EXPECT_EQ(steady.OffsetAt(2.0 + SteadyLine::kEaseSeconds), (Vec3{}));
  EXPECT_EQ(steady.OffsetAt(9), (Vec3{}));
}

TEST(SteadyLineTest, ALateTapOnAStraightKeepsOnlyItsTiming) {
  SteadyLine steady;
  // A jump keeps the heading: the ball 8 units past the corner and 3 to its left goes on
  // from the corner's line, still 8 units past it.
  const Vec3 start = steady.Tap({-3, 108, 0}, {0, 100, 0}, 0, 0, 1.0);
  EXPECT_NEAR(start.x, 0, 1e-5);
  EXPECT_NEAR(start.y, 108, 1e-4);
}

}  // namespace
}  // namespace zb
