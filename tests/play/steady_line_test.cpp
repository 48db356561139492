// The steady line's geometry: a tap's straight starts on the corner's line along the new
// heading, as far from the corner as the ball was, and the ball's look eases onto it over a
// quarter of a second. On the ball: an early turn waits for its corner (the ball runs on its
// old line up to it, on the track, wherever the frames end), a late one goes on from the
// corner's new line at once, and a tap before a waiting turn's corner takes that turn first.
#include "play/steady_line.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/game_object.h"
#include "platform/world.h"
#include "play/ball_motion.h"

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

// A ball running up (+y) at 100 units a second from the origin on the steady line; its
// first corner at (0, 100), reached at run time 1, turns it left to 45 degrees.
class SteadyBall : public ::testing::Test {
 protected:
  static constexpr float kSpeed = 100;
  static constexpr Vec3 kCorner{0, 100, 0};
  SteadyBall() : ball_(*world_.CreateObject("Ball")) {
    motion_.Reset();
    motion_.steadyLine = true;
    motion_.StartRun();
  }
  void TapAt(double runTime, char step, Vec3 corner) {
    motion_.RunTo(ball_, kSpeed, runTime);
    motion_.Steer(ball_, step, kSpeed, &corner);
  }
  // Runs frames of `frame` seconds up to `until`, checking the ball at each frame's end.
  void RunFrames(double from, double until, double frame,
                 const std::function<Vec3(double)>& expected) {
    for (double t = from + frame; t <= until + 1e-9; t += frame) {
      motion_.RunTo(ball_, kSpeed, t);
      const Vec3 want = expected(t);
      ASSERT_NEAR(ball_.position().x, want.x, 1e-3) << "at run time " << t;
      ASSERT_NEAR(ball_.position().y, want.y, 1e-3) << "at run time " << t;
    }
  }
  static Vec3 Along(Vec3 from, int heading, double units) {
    const Vec3 d = HeadingDirection(static_cast<float>(heading));
    return from + d * static_cast<float>(units);
  }

  World world_;
  GameObject& ball_;
  BallMotion motion_;
};

TEST_F(SteadyBall, AnEarlyTurnWaitsForItsCornerWhereverTheFramesEnd) {
  for (const double frame : {1.0 / 30, 1.0 / 144, 1.0 / 1000}) {
    SCOPED_TRACE(frame);
    ball_.SetPosition({0, 0, 0});  // a new run from the origin
    motion_.PlaceAt(ball_, 0, 0);
    TapAt(0.9, '1', kCorner);  // 10 units early
    EXPECT_EQ(motion_.angleRosMove, 45) << "the tap's heading is taken at once";
    EXPECT_NEAR(ball_.position().y, 90, 1e-3) << "the tap is judged where it found the ball";
    RunFrames(0.9, 1.5, frame, [](double t) {
      return t < 1 ? Vec3{0, static_cast<float>(100 * t), 0} : Along(kCorner, 45, 100 * (t - 1));
    });
  }
}

TEST_F(SteadyBall, ALateTurnGoesOnFromTheCornersNewLineAtOnce) {
  TapAt(1.1, '1', kCorner);  // 10 units late
  RunFrames(1.1, 1.5, 1.0 / 144, [](double t) { return Along(kCorner, 45, 100 * (t - 1)); });
}

TEST_F(SteadyBall, ATapBeforeAWaitingTurnsCornerTakesThatTurnFirst) {
  TapAt(0.9, '1', kCorner);
  // The next corner, 50 units on along 45 degrees, turns back to 0; tapped at 0.95, before
  // the first corner came: the ball is taken onto the first corner's new line (5 units
  // before it), so this tap is 55 units early and its turn waits until run time 1.5.
  const Vec3 next = Along(kCorner, 45, 50);
  TapAt(0.95, '2', next);
  EXPECT_EQ(motion_.angleRosMove, 0);
  const Vec3 there = Along(kCorner, 45, -5);
  EXPECT_NEAR(ball_.position().x, there.x, 1e-3);
  EXPECT_NEAR(ball_.position().y, there.y, 1e-3);
  RunFrames(0.95, 2.0, 1.0 / 60, [&](double t) {
    return t < 1.5 ? Along(kCorner, 45, 100 * (t - 1)) : Along(next, 0, 100 * (t - 1.5));
  });
}

}  // namespace
}  // namespace zb
