// Where the boxes are: track straights made by the tiled sprite, children of turned and
// scaled parents, resizing and moving after creation, and the queries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics_test_support.h"
#include "platform/log.h"

namespace zb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---------------------------------------------------------------- a straight

struct StraightProbe {
  // A straight is 160 wide and grows from its pivot, so lateral runs from -80 to 80 across it and
  // along runs from 0 at the pivot to the length at the far end.
  float lateral, along;  // in the straight's own frame, from its pivot
  bool inside;           // for a 0.5 box turned with the straight (reaches 0.25 each way)
  friend void PrintTo(const StraightProbe& p, std::ostream* os) {
    *os << "lateral " << p.lateral << " along " << p.along << (p.inside ? " inside" : " outside");
  }
};

// "Turned90_LateralMinus79_Along300": a name of letters, digits and underscores.
std::string ProbeName(const ::testing::TestParamInfo<std::tuple<float, StraightProbe>>& info) {
  // Test names may not hold a sign or a point, so the digits come from the absolute value and the
  // sign is put back as a word: -45 becomes "Minus45".
  auto number = [](float v) {
    std::string text = ::testing::PrintToString(std::abs(v));
    for (char& c : text)
      if (c == '.') c = 'p';
    return (v < 0 ? "Minus" : "") + text;
  };
  const auto& [degrees, probe] = info.param;
  return "Turned" + number(degrees) + "_Lateral" + number(probe.lateral) + "_Along" +
         number(probe.along);
}

// Each test gets one angle and one probe; the 5 angles and 14 probes below combine into 70 tests,
// each with its own world.
class StraightTest : public PhysicsTest,
                     public ::testing::WithParamInterface<std::tuple<float, StraightProbe>> {};

TEST_P(StraightTest, SmallBoxIsInsideExactlyWithinTheStraight) {
  const float degrees = std::get<0>(GetParam());
  const StraightProbe probe = std::get<1>(GetParam());
  // With the base away from the origin, turning about the pivot and turning about the world's
  // origin give different places, so a mix-up of the two fails the test.
  const Vec3 base{1000, -500, 0};
  const float length = 600;
  Straight("straight", base, degrees, length);
  // Takes the probe from the straight's frame to the world. At 90 degrees the probe (79, 300)
  // turns into (-300, 79), which puts the ball at (700, -421).
  Vec2 local = Rotate({probe.lateral, probe.along}, degrees);
  Vec3 at = base + Vec3{local.x, local.y, 0};
  GameObject* ball = Ball("ball", at);
  // Without this turn the ball's corners would reach further than 0.25 across the straight: at 45
  // degrees about 0.35, enough for the probe at 80.3 to touch the edge at 80.
  ball->SetLocalEulerAngles({0, 0, degrees});

  Step();

  if (probe.inside)
    EXPECT_THAT(log, ElementsAre("1 straight+ball", "1 ball+straight"));
  else
    EXPECT_THAT(log, IsEmpty());
  // The point query agrees wherever the ball's centre is clear of the edges.
  bool pointInside = std::abs(probe.lateral) <= 80 && probe.along >= 0 && probe.along <= length;
  // Only the probe at along -0.2 is skipped: its centre lies before the pivot, yet the box reaches
  // over the edge, so the point query and the contact rightly differ.
  if (pointInside == probe.inside) {
    const std::vector<std::string> both{"straight", "ball"};
    // The ball lies under its own centre, so an outside probe still finds "ball". That is why the
    // list is compared with both names instead of being expected empty.
    EXPECT_EQ(Names({at.x, at.y}) == both, probe.inside);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Probes, StraightTest,
    ::testing::Combine(::testing::Values(0.0f, 90.0f, -45.0f, 180.0f, 30.0f),
                       ::testing::Values(StraightProbe{0, 300, true}, StraightProbe{79, 300, true},
                                         StraightProbe{81, 300, false},
                                         StraightProbe{-79, 300, true},
                                         StraightProbe{-81, 300, false},
                                         StraightProbe{79.7f, 300, true},   // edge at 79.95
                                         StraightProbe{80.3f, 300, false},  // edge at 80.05
                                         StraightProbe{0, 1, true}, StraightProbe{0, -1, false},
                                         StraightProbe{0, -0.2f, true},  // edge at 0.05
                                         StraightProbe{0, 599, true}, StraightProbe{0, 601, false},
                                         StraightProbe{79, 599, true},
                                         StraightProbe{81, 601, false})),
    ProbeName);

// ---------------------------------------------------------------- parents

struct ParentCase {
  const char* name;
  // Its name, also where the test's value is printed (ctest names the test by it).
  friend void PrintTo(const ParentCase& c, std::ostream* os) { *os << c.name; }
  Vec3 parentPosition;
  float parentDegrees;
  Vec3 parentScale;
  Vec3 childPosition;
  float childDegrees;
  // Full size and offset before any scale. The parent's scale acts on both: in the first case half
  // is 30 * 2 / 2 = 30 by 40 * 0.5 / 2 = 10.
  Vec2 size, offset;
  // Worked out by hand: the box's centre, half size along its own axes, and its angle.
  Vec2 centre, half;
  float degrees;
};

class ParentTest : public PhysicsTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(ParentTest, ChildBoxFollowsTurnedScaledParents) {
  const ParentCase& c = GetParam();
  GameObject* parent = world.CreateObject("parent");
  parent->SetLocalPosition(c.parentPosition);
  parent->SetLocalEulerAngles({0, 0, c.parentDegrees});
  parent->SetLocalScale(c.parentScale);
  // Box() creates the child under the parent and then sets local values, so childPosition and
  // childDegrees are read in the parent's turned and scaled frame.
  GameObject* child = Box("child", c.childPosition, c.size, c.childDegrees, parent);
  // The offset changes after the collider exists and no step follows, so the queries below must
  // work from the current size, offset and parent transforms.
  child->GetComponent<BoxCollider>()->SetOffset(c.offset);

  // Just inside and just outside the middle of each side.
  for (float sx : {-1.0f, 1.0f})
    for (int axis = 0; axis < 2; ++axis) {
      for (float margin : {-0.5f, 0.5f}) {
        // Steps from the centre along one of the box's own axes, then turns with it. In the first
        // case d = (29.5, 0) gives the point (490, 259.5), inside the end at 260; a margin of +0.5
        // gives 260.5, outside.
        Vec2 d = axis == 0 ? Vec2{sx * (c.half.x + margin), 0} : Vec2{0, sx * (c.half.y + margin)};
        Vec2 p = c.centre + Rotate(d, c.degrees);
        SCOPED_TRACE(::testing::Message() << "probe " << p.x << ", " << p.y);
        if (margin < 0)
          EXPECT_THAT(Names(p), ElementsAre("child"));
        else
          EXPECT_THAT(Names(p), IsEmpty());
      }
    }
}

// The centres are found by adding offset to child position, scaling, turning, then adding the
// parent's position. First case: (10 + 5, 20) scales to (30, 10), turns to (-10, 30) and lands on
// (490, 230). In the mirrored case (100 + 20) * -1 gives -120, while the half size stays positive.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParentTest,
    ::testing::Values(
        // Turned a quarter and squashed: the child's x (60 long) lies along world y.
        ParentCase{.name = "QuarterTurnUnevenScale",
                   .parentPosition = {500, 200, 0},
                   .parentDegrees = 90,
                   .parentScale = {2, 0.5f, 1},
                   .childPosition = {10, 20, 0},
                   .childDegrees = 0,
                   .size = {30, 40},
                   .offset = {5, 0},
                   .centre = {490, 230},
                   .half = {30, 10},
                   .degrees = 90},
        // Angles add (15 + 30); the offset turns with the child and scales with the parent.
        ParentCase{.name = "AnglesAddUniformScale",
                   .parentPosition = {-300, 50, 0},
                   .parentDegrees = 15,
                   .parentScale = {2, 2, 1},
                   .childPosition = {0, 50, 0},
                   .childDegrees = 30,
                   .size = {20, 60},
                   .offset = {0, 30},
                   .centre = Vec2{-300, 50} + Rotate(Vec2{0, 100} + Rotate(Vec2{0, 60}, 30), 15),
                   .half = {20, 60},
                   .degrees = 45},
        // A mirrored parent mirrors the offset; the box keeps its size.
        ParentCase{.name = "MirroredParent",
                   .parentPosition = {0, 0, 0},
                   .parentDegrees = 0,
                   .parentScale = {-1, 1, 1},
                   .childPosition = {100, 0, 0},
                   .childDegrees = 0,
                   .size = {10, 10},
                   .offset = {20, 0},
                   .centre = {-120, 0},
                   .half = {5, 5},
                   .degrees = 0}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- changes after creation

TEST_F(PhysicsTest, ResizingWithCreateBoxColliderTakesEffect) {
  // The straight ends at y = 100, short of the ball at 150. Growing to 200 takes the ball in, and
  // going back to 100 lets it out.
  GameObject* straight = Straight("straight", {0, 0, 0}, 0, 100);
  Ball("ball", {0, 150, 0});
  Step();
  EXPECT_THAT(log, IsEmpty());

  auto* sprite = straight->GetComponent<TiledSprite>();
  sprite->SetDimensions({160, 200});
  // A second call on the same sprite must refit its box without losing its place in the order: the
  // expected log still has the straight hearing before the ball.
  sprite->CreateBoxCollider();
  Step();
  sprite->SetDimensions({160, 100});
  sprite->CreateBoxCollider();
  Step();
  EXPECT_THAT(
      log, ElementsAre("2 straight+ball", "2 ball+straight", "3 straight-ball", "3 ball-straight"));
}

TEST_F(PhysicsTest, MovingBallResizedTakesEffect) {
  Straight("straight", {0, 0, 0}, 0, 400);
  // The ball's left edge starts at 84.75, clear of the straight's side at 80. At 20 wide it
  // reaches back to 75, and no MarkChanged() is needed for a moving collider.
  GameObject* ball = Ball("ball", {85, 200, 0});
  Step();
  ball->GetComponent<BoxCollider>()->SetSize({20, 20});
  Step();
  EXPECT_THAT(log, ElementsAre("2 straight+ball", "2 ball+straight"));
}

TEST_F(PhysicsTest, StaticPieceMovesWhenMarkedOrRefreshed) {
  GameObject* piece = Box("piece", {0, 0, 0}, {100, 100});
  Ball("ball", {500, 0, 0});
  Step();
  piece->SetPosition({500, 0, 0});
  // The piece is not a moving collider, so its change of position is announced: here for this one
  // collider, and after the next move by RefreshAll() for the whole system. The ball stays still
  // throughout.
  piece->GetComponent<BoxCollider>()->MarkChanged();
  Step();
  piece->SetPosition({0, 0, 0});
  physics.RefreshAll();
  Step();
  EXPECT_THAT(log, ElementsAre("2 piece+ball", "2 ball+piece", "3 piece-ball", "3 ball-piece"));
}

TEST_F(PhysicsTest, StaticPieceFollowsAParentMovedBeforeItsFirstStep) {
  // The track builder may place a piece after adding its collider, within the frame.
  GameObject* map = world.CreateObject("map");
  Straight("straight", {0, 0, 0}, 0, 100)->SetParent(map, false);
  // The parent moves after the child's collider was made. The queries below run before any step
  // and must already see the straight at its new place.
  map->SetPosition({1000, 0, 0});
  EXPECT_THAT(Names({1000, 50}), ElementsAre("straight"));
  EXPECT_THAT(Names({0, 50}), IsEmpty());
}

// ---------------------------------------------------------------- queries

TEST_F(PhysicsTest, OverlapsCountsTouchingEdgesAndNothingDisabled) {
  GameObject* a = Box("A", {0, 0, 0}, {100, 100});
  GameObject* b = Box("B", {100, 0, 0}, {100, 100});
  // A ends and B begins at x = 50, so they share an edge and count as overlapping. C begins at
  // 150.5, half a unit past B's end at 150, so that pair does not.
  GameObject* c = Box("C", {200.5f, 0, 0}, {100, 100});
  EXPECT_TRUE(physics.Overlaps(ColliderOf(a), ColliderOf(b)));
  EXPECT_FALSE(physics.Overlaps(ColliderOf(b), ColliderOf(c)));
  EXPECT_THAT(Names({50, 0}), ElementsAre("A", "B"));
  // No step follows: switching the object off takes its collider out of both kinds of query at
  // once.
  b->SetActive(false);
  EXPECT_FALSE(physics.Overlaps(ColliderOf(a), ColliderOf(b)));
  EXPECT_THAT(Names({50, 0}), ElementsAre("A"));
}

TEST_F(PhysicsTest, BodiesAreMadeAndRemovedAtTheStepAfterTheChange) {
  Box("A", {0, 0, 0}, {100, 100});
  GameObject* b = Box("B", {300, 0, 0}, {100, 100});
  Ball("ball", {0, 0, 0});
  // Colliders are counted as soon as they are added, but bodies are made only during a step, so
  // the two counts differ until then.
  EXPECT_EQ(physics.BodyCount(), 0);
  EXPECT_EQ(physics.ColliderCount(), 3);
  Step();
  EXPECT_EQ(physics.BodyCount(), 3);
  world.Destroy(b);
  Step();  // removed at the end of this frame
  EXPECT_EQ(physics.ColliderCount(), 2);
  // The physics step of this frame ran before B was removed, so its body outlasts its collider by
  // one frame and goes in the next step.
  EXPECT_EQ(physics.BodyCount(), 3);
  Step();
  EXPECT_EQ(physics.BodyCount(), 2);
}

TEST_F(PhysicsTest, NonFiniteTransformLogsOnceAndKeepsTheBox) {
  Box("A", {0, 0, 0}, {100, 100});
  GameObject* ball = Ball("ball", {0, 0, 0});
  Step();
  LogCapture capture;
  ball->SetPosition({std::numeric_limits<float>::quiet_NaN(), 0, 0});
  // Three frames with the same bad position must give one log line, not one per frame.
  Step(3);
  EXPECT_EQ(capture.lines(), 1);
  EXPECT_TRUE(capture.Contains("\"ball\""));
  ball->SetPosition({500, 0, 0});
  Step();
  // No exit is heard in frames 2 to 4, because the ball keeps its last good box inside A. The
  // contact ends in frame 5, once the position is finite again and out of reach.
  EXPECT_THAT(log, ElementsAre("1 A+ball", "1 ball+A", "5 A-ball", "5 ball-A"));
}

}  // namespace
}  // namespace zb::testing
