// Pause and restart in whole games, headless from the boot screen as `--play` does: a game
// paused in the middle (the ball in the air) and resumed still wins with every exactly timed
// tap PERFECT, and a game restarted with R is played again and won, the ad pacing untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/frame_stepper.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "data/game_manager.h"
#include "data/info_data_level.h"
#include "play/count_in.h"
#include "play/gameplay_manager.h"
#include "play/player_controller.h"
#include "shipped_taps.h"

namespace zb {
namespace {

class FixedStepper : public FrameStepper {
 public:
  explicit FixedStepper(double dt) : dt_(dt) {}
  void Step(GameHost& host, double) override { host.StepFrameOrAd(dt_); }

 private:
  double dt_;
};

PlayReport Play(int level, double dt, InputSource* input) {
  GameHost host(ShippedLevelOptions(level, dt), ZIGBEAT_TEST_ASSETS);
  FixedStepper stepper(dt);
  return PlayHeadless(host, level, input, false, 2'000'000, false, &stepper);
}

// The level's taps at exactly their times from kStartTap; P pauses the game `pauseAfter`
// seconds after tap `pauseTap`, Escape resumes it `pausedFor` seconds later, and the taps
// after it come later by the pause's length plus the count-in.
class PausingPlayer : public InputSource {
 public:
  PausingPlayer(std::vector<double> taps, size_t pauseTap, double pauseAfter, double pausedFor)
      : taps_(std::move(taps)), pauseTap_(pauseTap) {
    pauseAt_ = kStartTap + taps_[pauseTap] + pauseAfter;
    resumeAt_ = pauseAt_ + pausedFor;
  }
  void Sample(int64_t, double time, Input& input) override {
    for (Key k : {Key::Space, Key::P, Key::Escape}) input.ReleaseKey(k);
    const PlayerController* ball = PlayerController::ins.get();
    if (!paused_ && pauseAt_ <= time && next_ > pauseTap_) {
      input.PressKey(Key::P, pauseAt_);
      paused_ = true;
    }
    if (paused_ && !resumed_ && resumeAt_ <= time && ball) {
      // The count-in: three beats of the song, counted from the resume.
      shift_ = (resumeAt_ - pauseAt_) + kCountInBeats * ball->SongBeatSeconds();
      wasPaused = ball->isPaused();
      input.PressKey(Key::Escape, resumeAt_);
      resumed_ = true;
    }
    while (next_ < taps_.size()) {
      double at = kStartTap + taps_[next_];
      if (at > pauseAt_) {
        if (!resumed_) break;
        at += shift_;
      }
      if (at > time + 1e-12) break;
      input.PressKey(Key::Space, at);
      ++next_;
    }
  }
  bool wasPaused = false;  // the ball was paused when the resume came

 private:
  std::vector<double> taps_;
  size_t pauseTap_;
  double pauseAt_, resumeAt_, shift_ = 0;
  size_t next_ = 0;
  bool paused_ = false, resumed_ = false;
};

// Paused just after a jump's tap, with the ball in the air over the gap: the jump waits
// with the ball, so it lands on the track after the resume, and the song waits with both.
TEST(PauseInPlay, AGamePausedAndResumedWinsWithEveryExactTapPerfect) {
  const int level = 1;
  ResetGameRoomStatics();
  const std::vector<double> taps = TapList(level);
  // The level's first jump.
  std::string line;
  {
    std::ifstream in(std::string(ZIGBEAT_TEST_ASSETS) + "/taps/1.json");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    const size_t at = all.find("\"strLine\": \"");
    ASSERT_NE(at, std::string::npos);
    line = all.substr(at + 12, all.find('"', at + 12) - at - 12);
  }
  const size_t jump = line.find('3');
  ASSERT_NE(jump, std::string::npos);
  ASSERT_LT(jump + 1, taps.size());
  ASSERT_GT(taps[jump + 1] - taps[jump], 0.15) << "room for the pause before the next tap";
  for (double dt : {1.0 / 60, 1.0 / 144}) {
    SCOPED_TRACE("dt " + std::to_string(dt));
    ResetGameRoomStatics();
    PausingPlayer player(taps, jump, 0.1, 2.5);
    const PlayReport r = Play(level, dt, &player);
    EXPECT_TRUE(player.wasPaused);
    EXPECT_EQ(r.result, "win") << Counts(r);
    EXPECT_EQ(r.perfect, Judged(r)) << Counts(r);
    EXPECT_GT(r.perfect, 10);
    ResetGameRoomStatics();
  }
}

// Taps the first corners, then R; once the level has loaded again it plays the whole level
// with exactly timed taps from a fresh start.
class RestartingPlayer : public InputSource {
 public:
  explicit RestartingPlayer(std::vector<double> taps) : taps_(std::move(taps)) {}
  void Sample(int64_t, double time, Input& input) override {
    for (Key k : {Key::Space, Key::R}) input.ReleaseKey(k);
    const PlayerController* ball = PlayerController::ins.get();
    if (!restarted_) {
      while (next_ < 6 && kStartTap + taps_[next_] <= time)
        input.PressKey(Key::Space, kStartTap + taps_[next_++]);
      if (next_ == 6 && kStartTap + taps_[5] + 0.1 <= time) {
        countLoseBefore = GAMEMANAGER::countLose;
        firstGame_ = PlayState::ins;
        input.PressKey(Key::R, time);
        restarted_ = true;
      }
      return;
    }
    if (start_ < 0) {
      // The new game, once it takes taps.
      const PlayState* game = PlayState::ins.get();
      if (!game || game == firstGame_.get() || !ball || !game->isStartGame) return;
      howToPlayShown = GAMEPLAYMANAGER::ins && GAMEPLAYMANAGER::ins->objHowToPlay &&
                       GAMEPLAYMANAGER::ins->objHowToPlay->activeSelf();
      start_ = time + 0.5;
      next_ = 0;
    }
    while (next_ < taps_.size() && start_ + taps_[next_] <= time)
      input.PressKey(Key::Space, start_ + taps_[next_++]);
  }
  int countLoseBefore = -1;
  bool howToPlayShown = true;

 private:
  std::vector<double> taps_;
  size_t next_ = 0;
  bool restarted_ = false;
  Ref<PlayState> firstGame_;
  double start_ = -1;
};

TEST(RestartInPlay, RRestartsAtOnceAndTheSecondGameWins) {
  ResetGameRoomStatics();
  RestartingPlayer player(TapList(1));
  const PlayReport r = Play(1, 1.0 / 60, &player);
  EXPECT_EQ(r.result, "win") << Counts(r);
  EXPECT_EQ(r.perfect, Judged(r)) << Counts(r);
  EXPECT_EQ(player.countLoseBefore, GAMEMANAGER::countLose) << "a restart is no loss";
  EXPECT_FALSE(player.howToPlayShown) << "no how-to-play picture after a restart";
  ResetGameRoomStatics();
}

}  // namespace
}  // namespace zb
