// Trigger events on the frame loop: which frame each begin and end arrives in, who hears
// it, the order within a frame, and the ball counting the track pieces it is inside.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "physics_test_support.h"

namespace zb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string At(int64_t frame, const std::string& what) {
  return std::to_string(frame) + " " + what;
}

// The first frame (from 1) at which the test holds.
int64_t FirstFrame(const std::function<bool(int64_t)>& test) {
  for (int64_t f = 1; f < 10000; ++f)
    if (test(f)) return f;
  return -1;
}

TEST_F(PhysicsTest, BallCrossingTwoTurnedBoxesBeginsAndEndsEachInTheRightFrame) {
  // Two 100x100 boxes turned by 45 degrees (diamonds reaching R = 50*sqrt(2) from their
  // centres along the axes), overlapping around x = 50. The ball, 2 wide, runs along
  // y = 10; its corner nearest the axis is at |y| = 9. It touches a diamond centred at
  // (c, 0) while that corner is within R - 9 of c along x.
  Box("A", {0, 0, 0}, {100, 100}, 45);
  Box("B", {100, 0, 0}, {100, 100}, 45);
  GameObject* ball = Ball("ball", {-100, 10, 0}, 2);
  ball->AddComponent<PathMover>()->path = [](int64_t f) {
    return Vec3{-100.0f + 3.0f * static_cast<float>(f), 10, 0};
  };
  const double reach = 50 * std::sqrt(2.0) - 9;
  auto x = [](int64_t f) { return -100.0 + 3.0 * static_cast<double>(f); };
  int64_t beginA = FirstFrame([&](int64_t f) { return x(f) + 1 >= 0 - reach; });
  int64_t beginB = FirstFrame([&](int64_t f) { return x(f) + 1 >= 100 - reach; });
  int64_t endA = FirstFrame([&](int64_t f) { return x(f) - 1 > 0 + reach; });
  int64_t endB = FirstFrame([&](int64_t f) { return x(f) - 1 > 100 + reach; });
  ASSERT_LT(beginA, beginB);
  ASSERT_LT(beginB, endA);
  ASSERT_LT(endA, endB);

  Step(static_cast<int>(endB) + 5);

  // Both objects hear each event, the one enabled first first; `other` is the other one.
  EXPECT_THAT(log, ElementsAre(At(beginA, "A+ball"), At(beginA, "ball+A"), At(beginB, "B+ball"),
                               At(beginB, "ball+B"), At(endA, "A-ball"), At(endA, "ball-A"),
                               At(endB, "B-ball"), At(endB, "ball-B")));
}

TEST_F(PhysicsTest, BeginsOfAFrameGoBeforeItsEnds) {
  // The ball jumps from one piece straight into the next: counting pieces, it must never
  // read zero in between.
  Box("A", {0, 0, 0}, {100, 100});
  Box("B", {300, 0, 0}, {100, 100});
  GameObject* ball = Ball("ball", {0, 0, 0});
  Step();
  ball->SetPosition({300, 0, 0});
  Step();
  EXPECT_THAT(log, ElementsAre(At(1, "A+ball"), At(1, "ball+A"), At(2, "B+ball"), At(2, "ball+B"),
                               At(2, "A-ball"), At(2, "ball-A")));
}

TEST_F(PhysicsTest, OnlyPairsWithAMovingColliderTouch) {
  // Overlapping track pieces say nothing to each other; two moving ones do; two boxes of
  // one object never touch each other.
  Box("pieceA", {0, 0, 0}, {100, 100});
  Box("pieceB", {50, 0, 0}, {100, 100});
  Ball("ball1", {500, 0, 0}, 10);
  Ball("ball2", {505, 0, 0}, 10);
  GameObject* twin = Ball("twin", {-500, 0, 0}, 10);
  auto* second = twin->AddComponent<BoxCollider>();
  second->moving = true;
  second->SetSize({10, 10});
  Step(2);
  EXPECT_THAT(log, ElementsAre(At(1, "ball1+ball2"), At(1, "ball2+ball1")));
}

// The ball of the game: counts the "line" pieces it is inside and dies when the count
// drops to zero; wins on touching "lineout" once it has been on the line.
class LineCounter : public Component {
  ZB_COMPONENT(LineCounter)
 public:
  int lines = 0;
  bool onTrack = false;
  int64_t diedAt = -1, wonAt = -1;
  void OnTriggerEnter(Collider& other) override {
    if (other.gameObject().CompareTag("line")) {
      ++lines;
      onTrack = true;
    }
    if (other.gameObject().CompareTag("lineout") && onTrack && wonAt < 0) wonAt = Frame();
  }
  void OnTriggerExit(Collider& other) override {
    if (!other.gameObject().CompareTag("line")) return;
    if (--lines == 0 && diedAt < 0) diedAt = Frame();
  }
  int64_t Frame() const { return world().time().frameCount; }
};

class TrackRunTest : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TrackRunTest, BallCountsLinePiecesThroughACorner) {
  // lineout (y -100..0) -> straight up (x -80..80, y 0..400) -> corner -> straight right
  // (x -80..400, y 240..400) -> lineout (x 400..500).
  Straight("start", {0, -100, 0}, 0, 100, "lineout");
  Straight("up", {0, 0, 0}, 0, 400);
  Straight("right", {-80, 320, 0}, -90, 480);
  Straight("end", {400, 320, 0}, -90, 100, "lineout");
  const bool turns = GetParam();
  auto path = [turns](int64_t f) {
    float s = 8.0f * static_cast<float>(f);  // distance run
    float y = -50 + s;
    if (turns && y > 320) return Vec3{y - 320, 320, 0};
    return Vec3{0, y, 0};
  };
  GameObject* ball = Ball("ball", path(0), 20);
  ball->AddComponent<PathMover>()->path = path;
  auto* counter = ball->AddComponent<LineCounter>();

  Step(120);

  if (turns) {
    // Wins when its leading edge reaches x = 400, never having left the track.
    int64_t win = FirstFrame([&](int64_t f) { return path(f).x + 10 >= 400; });
    EXPECT_EQ(counter->wonAt, win);
    EXPECT_GT(counter->diedAt, win);
  } else {
    // Runs on past the corner and dies when its trailing edge leaves y = 400.
    int64_t death = FirstFrame([&](int64_t f) { return path(f).y - 10 > 400; });
    EXPECT_EQ(counter->diedAt, death);
    EXPECT_EQ(counter->wonAt, -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Taps, TrackRunTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Turns" : "MissesTheTap"; });

TEST_F(PhysicsTest, NoEventsWhileNothingChanges) {
  Box("A", {0, 0, 0}, {100, 100});
  Ball("ball", {0, 0, 0});
  Step();
  log.clear();
  Step(10);
  EXPECT_THAT(log, IsEmpty());
  EXPECT_TRUE(physics.InContact(ColliderOf(world.Find("A")), ColliderOf(world.Find("ball"))));
}

}  // namespace
}  // namespace zb::testing

namespace zb::testing {
namespace {

// A small box near the centre of a large one at the same angle is inside it at every
// heading: the corner pad under a ball that turns on time.
TEST_F(PhysicsTest, SmallBoxAtTheCentreOfALargeOneTouchesAtEveryHeading) {
  for (int heading = 0; heading < 360; heading += 45) {
    GameObject* pad = Box("pad", {0, 0, 0}, {160, 160}, float(heading));
    GameObject* ball = Ball("ball", {0.25f, -0.1f, 0}, 30);
    ball->SetLocalEulerAngles({0, 0, float(heading)});
    Step();
    EXPECT_TRUE(
        physics.Overlaps(*pad->GetComponent<BoxCollider>(), *ball->GetComponent<BoxCollider>()))
        << heading;
    EXPECT_TRUE(
        physics.InContact(*pad->GetComponent<BoxCollider>(), *ball->GetComponent<BoxCollider>()))
        << heading;
    world.Destroy(pad);
    world.Destroy(ball);
    Step();
  }
}

}  // namespace
}  // namespace zb::testing
