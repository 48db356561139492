// The flying dots: aim at the ball's progress marker each frame, the turn fraction, the
// speed and the shrink steps, vanishing on arrival (also on the first frame) and a dot
// taken over in mid-flight starting a new flight.
#include "play/dot_fly.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui_layer.h"
#include "platform/world.h"
#include "play/player_controller.h"

namespace zb {
namespace {

constexpr double kDt = 1.0 / 60;

class DotFlyTest : public ::testing::Test {
 protected:
  DotFlyTest() {
    GameObject* ball = world_.CreateObject("Ball");
    auto* pc = ball->AddComponent<PlayerController>();
    PlayerController::ins = pc;
    marker_ = world_.CreateObject("DotMove");
    marker_->SetPosition({0, 0, -50});
    pc->effects.DotMove = marker_;
    {
      World::AwakeBatch batch(world_);
      dotObject_ = world_.CreateObject("Dot");
      GameObject* trail = world_.CreateObject("Trail", dotObject_);
      trail_ = trail->AddComponent<Trail>();
      dot_ = dotObject_->AddComponent<DotFly>();
    }
    dotObject_->SetActive(false);  // idle dots rest switched off
    world_.Step(kDt);
  }
  ~DotFlyTest() override { PlayerController::ins = {}; }

  // What the ball's launch does: move, switch on, fly.
  void Launch(Vec3 at) {
    dotObject_->SetPosition(at);
    dotObject_->SetActive(true);
    dot_->FlyNow();
  }
  float Scale() const { return dotObject_->localScale().x; }

  World world_;
  GameObject* marker_ = nullptr;
  GameObject* dotObject_ = nullptr;
  Trail* trail_ = nullptr;
  DotFly* dot_ = nullptr;
};

TEST_F(DotFlyTest, FindsItsTrailOnTheFirstChildWhenSetUp) {
  EXPECT_EQ(dot_->tr.get(), trail_);
  EXPECT_FALSE(dot_->isFly);
}

TEST_F(DotFlyTest, ADotLaunchedBesideTheMarkerVanishesOnItsFirstFrame) {
  // One frame moves it 1000/60 = 16.7 units: from 16 units away it ends 0.7 from the marker.
  Launch({16, 0, 0});
  world_.Step(kDt);
  EXPECT_FALSE(dotObject_->activeSelf());
  // A dot right on the marker overshoots by 16.7 on its first frame and comes back.
  Launch({0, 0, 0});
  world_.Step(kDt);
  EXPECT_TRUE(dotObject_->activeSelf());
  world_.Step(kDt);
  EXPECT_FALSE(dotObject_->activeSelf());
}

TEST_F(DotFlyTest, FliesStraightAtTheMarkerAndShrinksSixtySevenTimes) {
  Launch({0, -2000, 10});
  EXPECT_EQ(Scale(), 1.0f);
  EXPECT_EQ(trail_->startWidth, 40.0f);
  world_.Step(kDt);
  // Facing: local +x away from the marker (pointing down), so -x leads up to it.
  EXPECT_NEAR(std::remainder(dotObject_->worldRotationZ() - (-90.0f), 360.0f), 0, 1e-3);
  EXPECT_NEAR(dotObject_->position().y, -2000 + 1000 * kDt, 1e-2);
  EXPECT_NEAR(dotObject_->position().x, 0, 1e-3);
  EXPECT_EQ(dotObject_->position().z, 10);  // keeps its own depth
  EXPECT_FLOAT_EQ(Scale(), 0.985f);
  EXPECT_FLOAT_EQ(trail_->startWidth, 39.4f);

  float scale = 1, width = 40;
  for (int i = 0; i < 67; ++i) scale -= 0.015f, width -= 0.6f;
  int frames = 1;
  while (dotObject_->activeSelf() && frames < 1000) {
    world_.Step(kDt);
    ++frames;
  }
  EXPECT_EQ(frames, 120);  // 2000 units at 1000/s
  EXPECT_EQ(dot_->fScale, scale);
  EXPECT_EQ(dot_->widthTrail, width);
  EXPECT_EQ(trail_->startWidth, width);
  EXPECT_LT(Distance(dotObject_->position(), {0, 0, 10}), 10);
}

TEST_F(DotFlyTest, FollowsAMovingMarkerAndTurnsByTheFrameFraction) {
  // At 200 frames a second the turn covers half the way in a frame (100 x dt = 0.5).
  Launch({0, -500, 0});
  world_.Step(1.0 / 200);
  EXPECT_NEAR(dotObject_->worldRotationZ(), -45, 1e-3);
  // At 60 frames a second it faces the marker at once (the half turn moved it off the axis).
  Vec3 d = dotObject_->position() - marker_->position();
  float aim = std::atan2(d.y, d.x) * kRadToDeg;
  world_.Step(kDt);
  EXPECT_NEAR(std::remainder(dotObject_->worldRotationZ() - aim, 360.0f), 0, 1e-3);
  // The marker moves off to the side: the dot turns after it and arrives there.
  marker_->SetPosition({300, 0, -50});
  for (int i = 0; i < 200 && dotObject_->activeSelf(); ++i) world_.Step(kDt);
  EXPECT_FALSE(dotObject_->activeSelf());
  EXPECT_LT(Distance(dotObject_->position(), {300, 0, 0}), 10);
}

TEST_F(DotFlyTest, ADotTakenOverInMidFlightStartsANewFlight) {
  Launch({0, -2000, 0});
  for (int i = 0; i < 30; ++i) world_.Step(kDt);
  ASSERT_TRUE(dotObject_->activeSelf());
  ASSERT_LT(Scale(), 0.6f);
  Launch({-1000, 0, 0});
  EXPECT_TRUE(dot_->isFly);
  EXPECT_EQ(Scale(), 1.0f);
  EXPECT_EQ(dot_->widthTrail, 40.0f);
  EXPECT_EQ(trail_->startWidth, 40.0f);
  EXPECT_TRUE(trail_->points().empty());  // no streak from where it was
  world_.Step(kDt);
  EXPECT_NEAR(dotObject_->position().x, -1000 + 1000 * kDt, 1e-2);
  EXPECT_FLOAT_EQ(Scale(), 0.985f);
  int frames = 1;
  while (dotObject_->activeSelf() && frames < 1000) {
    world_.Step(kDt);
    ++frames;
  }
  EXPECT_EQ(frames, 60);
}

TEST_F(DotFlyTest, AMarkerOnTheScreenSpaceHudIsAimedAtWhereItShowsInTheWorld) {
  GameObject* camera = world_.CreateObject("Camera");
  camera->SetPosition({1000, 2000, -10});
  camera->SetEulerAngles({0, 0, 30});
  camera->AddComponent<Camera>()->zoom = 1.5f;
  GameObject* hud = world_.CreateObject("HUD");
  hud->AddComponent<UiLayer>();
  marker_->SetParent(hud, false);
  marker_->SetLocalPosition({300, 500, 0});  // design units
  Vec2 shown = Rotate({450, 750}, 30) + Vec2{1000, 2000};
  Launch({0, 0, 0});
  for (int i = 0; i < 400 && dotObject_->activeSelf(); ++i) world_.Step(kDt);
  EXPECT_FALSE(dotObject_->activeSelf());
  EXPECT_LT(Distance(dotObject_->position(), {shown.x, shown.y, 0}), 10);
}

TEST_F(DotFlyTest, WithoutAMarkerTheDotRestsInsteadOfFlyingOff) {
  PlayerController::ins->effects.DotMove = {};
  Launch({0, -500, 0});
  world_.Step(kDt);
  EXPECT_FALSE(dotObject_->activeSelf());
  EXPECT_EQ(dotObject_->position(), (Vec3{0, -500, 0}));
}

}  // namespace
}  // namespace zb
