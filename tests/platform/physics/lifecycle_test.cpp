// Contacts across the lives of objects: deactivating, disabling, destroying, scene loads,
// the world's teardown, and handlers that change things while events are delivered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "physics_test_support.h"

namespace zb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The ball sitting on a straight after the first frame.
class BallOnStraightTest : public PhysicsTest {
 protected:
  void SetUp() override {
    straight = Straight("straight", {0, 0, 0}, 0, 400);
    ball = Ball("ball", {0, 200, 0});
    Step();
    ASSERT_THAT(log, ElementsAre("1 straight+ball", "1 ball+straight"));
    log.clear();
  }
  GameObject* straight = nullptr;
  GameObject* ball = nullptr;
};

TEST_F(BallOnStraightTest, DeactivatingEndsAtOnceAndActivatingBeginsAtTheNextStep) {
  straight->SetActive(false);
  // Told inside SetActive; the inactive straight hears nothing.
  EXPECT_THAT(log, ElementsAre("1 ball-straight"));
  EXPECT_FALSE(physics.InContact(ColliderOf(ball), ColliderOf(straight)));
  Step(2);
  EXPECT_THAT(log, ElementsAre("1 ball-straight"));
  straight->SetActive(true);
  Step();
  // Enabled again, the straight now comes after the ball: the ball hears first.
  EXPECT_THAT(log, ElementsAre("1 ball-straight", "4 ball+straight", "4 straight+ball"));
}

TEST_F(BallOnStraightTest, DeactivatingAParentEndsTheContactsBelowIt) {
  GameObject* map = world.CreateObject("map");
  straight->SetParent(map);
  map->SetActive(false);
  EXPECT_THAT(log, ElementsAre("1 ball-straight"));
}

TEST_F(BallOnStraightTest, DisablingTheColliderAloneTellsBothObjects) {
  straight->GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_THAT(log, ElementsAre("1 straight-ball", "1 ball-straight"));
  straight->GetComponent<BoxCollider>()->SetEnabled(true);
  Step();
  EXPECT_THAT(
      log, ElementsAre("1 straight-ball", "1 ball-straight", "2 ball+straight", "2 straight+ball"));
}

TEST_F(BallOnStraightTest, DestroyingThePieceEndsItsContactAtTheEndOfTheFrame) {
  world.Destroy(straight);
  EXPECT_THAT(log, IsEmpty());  // it keeps running until the frame's removals
  Step();
  EXPECT_THAT(log, ElementsAre("2 ball-straight"));
  ball->SetPosition({0, 300, 0});
  Step(3);
  EXPECT_THAT(log, ElementsAre("2 ball-straight"));
  EXPECT_EQ(physics.BodyCount(), 1);
}

TEST_F(BallOnStraightTest, DestroyingTheBallEndsItsContacts) {
  world.Destroy(ball);
  Step(3);
  EXPECT_THAT(log, ElementsAre("2 straight-ball"));
  EXPECT_EQ(physics.BodyCount(), 1);
  EXPECT_EQ(physics.ColliderCount(), 1);
}

TEST_F(BallOnStraightTest, OffAndOnWithinAFrameEndsThenBeginsAgain) {
  straight->SetActive(false);
  straight->SetActive(true);
  Step();
  EXPECT_THAT(log, ElementsAre("1 ball-straight", "2 ball+straight", "2 straight+ball"));
}

TEST_F(BallOnStraightTest, SceneLoadSendsNothingAmongTheObjectsItRemoves) {
  world.RegisterScene("empty", [](World&) {});
  ASSERT_TRUE(world.LoadSceneNow("empty"));
  Step(2);
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(physics.ColliderCount(), 0);
  EXPECT_EQ(physics.BodyCount(), 0);
}

TEST(PhysicsTeardownTest, WorldGoingFirstSendsNothingAndLeavesNoBodiesBehind) {
  std::vector<std::string> log;
  PhysicsSystem physics;
  {
    World world;
    world.AddSystem(&physics);
    for (const char* name : {"piece", "ball"}) {
      GameObject* o = world.CreateObject(name);
      auto* box = o->AddComponent<BoxCollider>();
      box->moving = std::string(name) == "ball";
      o->AddComponent<TriggerRecorder>()->log = &log;
    }
    world.Step(1.0 / 60);
    ASSERT_EQ(log.size(), 2u);
  }
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(physics.ColliderCount(), 0);
  EXPECT_TRUE(physics.CollidersAt({0, 0}).empty());
  EXPECT_EQ(physics.BodyCount(), 0);
}

// ---------------------------------------------------------------- handlers changing things

TEST_F(PhysicsTest, PickupThatHidesItselfOnEnterEndsTheContactBeforeTheBallHearsOfIt) {
  GameObject* diamond = Box("diamond", {0, 0, 0}, {30, 30});
  diamond->GetComponent<TriggerRecorder>()->then = [diamond](Collider&, bool enter) {
    if (enter) diamond->SetActive(false);
  };
  Ball("ball", {0, 0, 0});
  Step(3);
  // The diamond (enabled first) hears first; the ball never heard the enter, so it hears
  // no exit either.
  EXPECT_THAT(log, ElementsAre("1 diamond+ball"));
  EXPECT_FALSE(physics.InContact(ColliderOf(diamond), ColliderOf(world.Find("ball"))));
}

TEST_F(PhysicsTest, EnterNotYetDeliveredIsDroppedWhenAHandlerDisablesItsCollider) {
  // The ball lands on A and B in one step; A's handler hides B before B's turn. Nobody
  // hears of B at all: every exit answers an enter that was heard.
  GameObject* a = Box("A", {0, 0, 0}, {100, 100});
  GameObject* b = Box("B", {10, 0, 0}, {100, 100});
  a->GetComponent<TriggerRecorder>()->then = [b](Collider&, bool enter) {
    if (enter) b->SetActive(false);
  };
  Ball("ball", {0, 0, 0});
  Step(2);
  EXPECT_THAT(log, ElementsAre("1 A+ball", "1 ball+A"));
  b->SetActive(true);
  Step();
  EXPECT_THAT(log, ElementsAre("1 A+ball", "1 ball+A", "3 ball+B", "3 B+ball"));
}

TEST_F(PhysicsTest, BallDestroyedByItsOwnExitHandlerIsSafe) {
  Box("A", {0, 0, 0}, {100, 100});
  GameObject* ball = Ball("ball", {0, 0, 0});
  ball->GetComponent<TriggerRecorder>()->then = [this, ball](Collider&, bool enter) {
    if (!enter) world.Destroy(ball);
  };
  Step();
  ball->SetPosition({500, 0, 0});
  Step(3);
  EXPECT_THAT(log, ElementsAre("1 A+ball", "1 ball+A", "2 A-ball", "2 ball-A"));
  EXPECT_EQ(physics.BodyCount(), 1);
}

TEST_F(PhysicsTest, HandlerLoadingASceneAtOnceLeavesNothingDangling) {
  // A scene load asked for "at once" in the middle of the delivery waits for the end of
  // the frame: this frame's events all arrive, then every object goes.
  world.RegisterScene("empty", [](World&) {});
  GameObject* a = Box("A", {0, 0, 0}, {100, 100});
  Box("B", {10, 0, 0}, {100, 100});
  a->GetComponent<TriggerRecorder>()->then = [this](Collider&, bool) {
    world.LoadSceneNow("empty");
  };
  Ball("ball", {0, 0, 0});
  Step(3);
  EXPECT_THAT(log, ElementsAre("1 A+ball", "1 ball+A", "1 B+ball", "1 ball+B"));
  EXPECT_EQ(world.objectCount(), 0u);
  EXPECT_EQ(physics.ColliderCount(), 0);
  EXPECT_EQ(physics.BodyCount(), 0);
}

}  // namespace
}  // namespace zb::testing
