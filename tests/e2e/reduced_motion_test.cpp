// Reduced motion changes the look only: the same taps give the same JSON line with and
// without it, for a won game with mixed verdicts and for a lost one; and with it the camera
// never turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/frame_stepper.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "data/info_data_level.h"
#include "platform/game_object.h"
#include "play/play_scene.h"
#include "play/player_controller.h"
#include "shipped_taps.h"

namespace zb {
namespace {

// Taps as the bot does (at the moment within the frame the ball reaches the next corner's
// foot), but some early or late by a few world units, an early one and a late one in turn
// so that the ball stays on the track: PERFECT, GREAT and GOOD taps. After `count` taps it
// stops tapping.
class OffsetPlayer : public InputSource {
 public:
  OffsetPlayer(World& world, int count) : world_(world), count_(count) {}
  void Sample(int64_t, double, Input& input) override {
    input.ReleaseKey(Key::Space);
    const PlayerController* ball = PlayerController::ins.get();
    const PlayState* game = ball ? ball->state.get() : nullptr;
    if (!game || !game->isStartGame || game->isDie || !ball->infoDataLevel) return;
    if (ball->countTap() >= count_ || ball->countTap() <= tapped_ - 1) return;
    const FrameTime& frame = world_.time();
    if (ball->countTap() == 0) {
      input.PressKey(Key::Space, frame.start());
      tapped_ = 1;
      return;
    }
    Vec3 node;
    if (!game->isRunNow || !ball->NextNode(node)) return;
    const GameObject& o = ball->gameObject();
    const Vec3 way = node - o.position();
    const double along = way.x * o.up().x + way.y * o.up().y;
    // World units before the corner (early) or past it (late).
    const double leads[] = {0, 18, -18, 0, 34, -34, 0, 8};
    const double lead = leads[ball->countTap() % 8];
    const double at = frame.start() + (along - lead) / ball->infoDataLevel->speed;
    if (at > frame.time) return;
    input.PressKey(Key::Space, std::max(at, frame.start()));
    tapped_ = ball->countTap() + 1;
  }

 private:
  World& world_;
  int count_;
  int tapped_ = 0;  // taps pressed (the ball takes each in the frame it is pressed in)
};

struct Game {
  PlayReport report;
  float cameraTurnedMost = 0;  // the largest roll the camera showed, degrees
};

class WatchingStepper : public FrameStepper {
 public:
  explicit WatchingStepper(Game& game) : game_(game) {}
  void Step(GameHost& host, double dt) override {
    host.StepFrameOrAd(dt);
    if (const GameObject* camera = host.world().Find(kPlayCameraObject))
      game_.cameraTurnedMost = std::max(game_.cameraTurnedMost, camera->worldRotationZ());
  }

 private:
  Game& game_;
};

Game Play(int level, bool reducedMotion, int taps) {
  ResetGameRoomStatics();
  Options options = ShippedLevelOptions(level, 1.0 / 60);
  if (reducedMotion) options.reducedMotion = true;
  GameHost host(options, ZIGBEAT_TEST_ASSETS);
  OffsetPlayer player(host.world(), taps);
  Game game;
  WatchingStepper stepper(game);
  game.report = PlayHeadless(host, level, &player, false, 2'000'000, false, &stepper);
  ResetGameRoomStatics();
  return game;
}

TEST(ReducedMotionInPlay, TheSameTapsGiveTheSameJsonLineAndTheCameraNeverTurns) {
  struct Case {
    int level;
    int taps;  // all of them, or few enough that the ball leaves the track
    const char* result;
  } cases[] = {{1, 100000, "win"}, {3, 100000, "win"}, {2, 25, "die"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    const Game moving = Play(c.level, false, c.taps);
    const Game still = Play(c.level, true, c.taps);
    EXPECT_EQ(moving.report.result, c.result) << Counts(moving.report);
    EXPECT_GT(moving.report.great + moving.report.good, 0) << Counts(moving.report);
    EXPECT_EQ(still.report.Json(false), moving.report.Json(false));
    EXPECT_GT(moving.cameraTurnedMost, 1);
    EXPECT_EQ(still.cameraTurnedMost, 0);
  }
}

}  // namespace
}  // namespace zb
