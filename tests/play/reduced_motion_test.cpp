// Reduced motion on the camera and the verdict: the camera follows the ball as ever but
// neither rolls nor shakes, and a verdict changes its words without popping.
#include <gtest/gtest.h>

#include "platform/game_object.h"
#include "platform/platform_room.h"
#include "platform/world.h"
#include "play/camera_follow.h"
#include "play/play_state.h"
#include "play/status_tap.h"

namespace zb {
namespace {

// Runs each check twice, with reduced motion off and on, against a bare world holding a ball, a
// camera and a verdict text. The setting enters through the world's run parameters before any
// object is created, and each test branches on the same parameter to pick its expectation. What
// both runs share is checked without a branch.
constexpr double kDt = 1.0 / 60;

class ReducedMotionTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    RegisterPlatformComponents();
    RunParameters run;
    run.reducedMotion = GetParam();
    world_.SetRun(run);
    ball_ = world_.CreateObject("Ball");
    GameObject* cam = world_.CreateObject("Camera");
    cam->SetPosition({0, 0, -10});
    camera_ = cam->AddComponent<CameraFollow>();
    camera_->Character = ball_;
    game_ = world_.CreateObject("Game")->AddComponent<PlayState>();
    camera_->state = game_;
    GameObject* verdict = world_.CreateObject("StatusTap");
    verdict->AddComponent<TextMesh>();
    status_ = verdict->AddComponent<StatusTap>();
  }
  World world_;
  GameObject* ball_ = nullptr;
  CameraFollow* camera_ = nullptr;
  PlayState* game_ = nullptr;
  StatusTap* status_ = nullptr;
};

TEST_P(ReducedMotionTest, TheCameraFollowsButRollsOnlyWithMotion) {
  const bool reduced = GetParam();
  game_->isRunNow = true;
  ball_->SetPosition({10, 0, 0});
  world_.Step(0.02);
  // 25 x 0.02 s covers half of the 10 units in either mode.
  EXPECT_NEAR(camera_->gameObject().position().x, 5, 1e-4);  // the follow is the same
  // With the frame above this makes 101 frames at a tenth of a degree each, about 10.1 degrees,
  // just over the bound below.
  for (int i = 0; i < 100; ++i) world_.Step(kDt);
  if (reduced)
    EXPECT_EQ(camera_->gameObject().worldRotationZ(), 0);
  else
    EXPECT_GT(camera_->gameObject().worldRotationZ(), 10);
}

TEST_P(ReducedMotionTest, TheDeathShakeMovesTheCameraOnlyWithMotion) {
  const bool reduced = GetParam();
  camera_->gameObject().SetPosition({3, 4, -10});
  camera_->Shake(5, 1);
  world_.Step(kDt);
  const Vec3 at = camera_->gameObject().position();
  if (reduced)
    EXPECT_EQ(at, (Vec3{3, 4, -10}));
  else
    EXPECT_NE(at, (Vec3{3, 4, -10}));
  // Runs past the one second of the shake. Only the reduced run must then stand exactly where it
  // was placed.
  for (int i = 0; i < 70; ++i) world_.Step(kDt);
  EXPECT_FALSE(camera_->IsInvoking("DoShake"));
  if (reduced) {
    EXPECT_EQ(camera_->gameObject().position(), (Vec3{3, 4, -10}));
  }
}

TEST_P(ReducedMotionTest, AVerdictPopsOnlyWithMotion) {
  const bool reduced = GetParam();
  world_.Step(kDt);
  status_->ShakeTap("GREAT x3");
  EXPECT_EQ(status_->sttTap->text, "GREAT x3");
  // The scale jumps to 1.5 within the call itself, before another frame runs.
  EXPECT_EQ(status_->gameObject().localScale().x, reduced ? 1.0f : 1.5f);
  world_.Step(kDt);
  // The full pop may still be under way here, so only the reduced scale is pinned down.
  if (reduced) {
    EXPECT_EQ(status_->gameObject().localScale().x, 1.0f);
  }
}

// The suffix names the mode in the test's name, so a failure tells which of the two runs broke.
INSTANTIATE_TEST_SUITE_P(Motion, ReducedMotionTest, ::testing::Bool(),
                         [](const auto& motion) { return motion.param ? "Reduced" : "Full"; });

}  // namespace
}  // namespace zb
