// Fair timing on the shipped levels, played headless from the boot screen as `--play` does:
// the same taps give the same verdicts at any frame rate, exactly timed taps are all
// PERFECT, the bot wins every level at every frame rate (jumps included), a missed corner
// still kills the ball, and a stalled frame leaves no lasting offset from the song.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/frame_stepper.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "audio/music_manager.h"
#include "data/info_data_level.h"
#include "play/gameplay_manager.h"
#include "play/player_controller.h"
#include "shipped_taps.h"

namespace zb {
namespace {

// Frame times to play at: steady ones from 30 to 1,000 a second, and an uneven mix of them.
struct FrameTimes {
  const char* name;
  std::vector<double> cycle;  // the frames' durations, over and over
};

const std::vector<FrameTimes>& AllFrameTimes() {
  static const std::vector<FrameTimes> all = {
      {"30Hz", {1.0 / 30}},
      {"60Hz", {1.0 / 60}},
      {"144Hz", {1.0 / 144}},
      {"240Hz", {1.0 / 240}},
      {"1000Hz", {1.0 / 1000}},
      {"Uneven", {1.0 / 60, 1.0 / 144, 1.0 / 30, 1.0 / 1000, 1.0 / 240, 1.0 / 144, 1.0 / 60}},
  };
  return all;
}

// Steps each frame with the next duration of its cycle; `stallAt` (game time) makes one
// frame take `stallSeconds` instead, as a frame the machine held up would.
class CyclingStepper : public FrameStepper {
 public:
  explicit CyclingStepper(std::vector<double> cycle) : cycle_(std::move(cycle)) {}
  double stallAt = -1, stallSeconds = 0;
  std::function<void()> afterStall;
  void Step(GameHost& host, double) override {
    double dt = cycle_[next_++ % cycle_.size()];
    const bool stall = stallAt >= 0 && host.world().time().time >= stallAt;
    if (stall) {
      dt = stallSeconds;
      stallAt = -1;
    }
    host.StepFrameOrAd(dt);
    if (stall && afterStall) afterStall();
  }

 private:
  std::vector<double> cycle_;
  size_t next_ = 0;
};

// Space at given game times (seconds), each pressed at exactly its time. It notes whether
// the game took taps by the time of the first one.
class TimedTaps : public InputSource {
 public:
  explicit TimedTaps(std::vector<double> times) : times_(std::move(times)) {}
  void Sample(int64_t, double time, Input& input) override {
    input.ReleaseKey(Key::Space);
    if (readyAt < 0 && (PlayState::ins && PlayState::ins->isStartGame)) readyAt = time;
    while (next_ < times_.size() && times_[next_] <= time + 1e-12) {
      if (next_ == 0) readyAtStart = (PlayState::ins && PlayState::ins->isStartGame);
      input.PressKey(Key::Space, times_[next_++]);
    }
  }
  bool readyAtStart = false;
  double readyAt = -1;  // the game time of the first frame that took taps

 private:
  std::vector<double> times_;
  size_t next_ = 0;
};

// Taps at the tap list's times after kStartTap.
std::vector<double> ScriptedTaps(int level) {
  std::vector<double> times;
  for (double t : TapList(level)) times.push_back(kStartTap + t);
  return times;
}

// A player who taps a little off now and then: the bot's moment (the ball nearest the next
// node), but every fourth corner 17 units late or early by turns, the same at every frame
// rate. The ball's way after an off tap runs beside the track and taps on time bring it
// back, so it stays well inside the pieces (a way that grazes a gap between two pieces is
// seen leaving the track only by frames that fall in the gap).
class UnevenPlayer : public InputSource {
 public:
  static constexpr float kOffUnits = 17;  // GREAT: past 15, within 30
  void Sample(int64_t, double time, Input& input) override {
    input.ReleaseKey(Key::Space);
    const PlayerController* ball = PlayerController::ins.get();
    const PlayState* game = ball ? ball->state.get() : nullptr;
    if (!game || !game->isStartGame || game->isDie || !ball->infoDataLevel) return;
    if (ball->countTap() == 0) {
      if (time >= kStartTap) input.PressKey(Key::Space, kStartTap);
      return;
    }
    Vec3 node;
    if (!game->isRunNow || !ball->NextNode(node)) return;
    const float speed = ball->infoDataLevel->speed;
    const Vec3 here = ball->gameObject().position();
    const Vec3 up = ball->gameObject().up();
    const double along = (node.x - here.x) * up.x + (node.y - here.y) * up.y;
    const int k = ball->countTap();
    const double off = k % 4 ? 0 : (k % 8 ? kOffUnits : -kOffUnits);
    const double frameStart = time - PlayerController::ins->deltaTime();
    const double at = frameStart + std::max(0.0, (along + off) / speed);
    if (at <= time) input.PressKey(Key::Space, at);
  }
};

struct Played {
  PlayReport report;
  bool readyAtStart = true;
  double readyAt = -1;
};

Played Play(int level, const FrameTimes& frames, InputSource* input, bool autoplay,
            CyclingStepper* stepper = nullptr) {
  ResetGameRoomStatics();
  const Options o = ShippedLevelOptions(level, frames.cycle.front());
  Played played;
  {
    GameHost host(o, ZIGBEAT_TEST_ASSETS);
    CyclingStepper own(frames.cycle);
    played.report =
        PlayHeadless(host, level, input, autoplay, 2'000'000, false, stepper ? stepper : &own);
  }
  if (auto* taps = dynamic_cast<TimedTaps*>(input)) {
    played.readyAtStart = taps->readyAtStart;
    played.readyAt = taps->readyAt;
  }
  return played;
}

constexpr int kLevels = 8;

// ---------------------------------------------------------------- one level, every rate

class EveryFrameRate : public ::testing::TestWithParam<int> {};

// The bot taps at each corner's moment: at every frame rate it wins with every tap PERFECT,
// through every jump (whose landing no longer comes sooner on a faster display).
TEST_P(EveryFrameRate, TheBotWinsWithEveryTapPerfect) {
  const int level = GetParam();
  for (const FrameTimes& frames : AllFrameTimes()) {
    SCOPED_TRACE(frames.name);
    const PlayReport r = Play(level, frames, nullptr, true).report;
    EXPECT_EQ(r.result, "win") << Counts(r);
    EXPECT_EQ(r.stars, 3);
    EXPECT_EQ(r.perfect, Judged(r)) << Counts(r);
    EXPECT_GT(r.perfect, 10);
  }
}

// Taps at exactly the times the map was laid from are all PERFECT; the taps of a player who
// is a little off now and then give one and the same game at every frame rate.
TEST_P(EveryFrameRate, TheSameTapsGiveTheSameVerdictsAtEveryFrameRate) {
  const int level = GetParam();
  std::map<std::string, std::vector<std::string>> gamesByCounts;
  for (const FrameTimes& frames : AllFrameTimes()) {
    SCOPED_TRACE(frames.name);
    TimedTaps exact(ScriptedTaps(level));
    const Played e = Play(level, frames, &exact, false);
    ASSERT_TRUE(e.readyAtStart) << "the game takes taps from " << e.readyAt << " s on, not by "
                                << kStartTap << " s";
    EXPECT_EQ(e.report.result, "win") << Counts(e.report);
    EXPECT_EQ(e.report.perfect, Judged(e.report)) << Counts(e.report);

    UnevenPlayer human;
    const PlayReport h = Play(level, frames, &human, false).report;
    EXPECT_GT(h.great, 0) << "the player's taps are not all on time: " << Counts(h);
    gamesByCounts[Counts(h)].push_back(frames.name);
  }
  EXPECT_EQ(gamesByCounts.size(), 1u) << [&] {
    std::string all;
    for (auto& [counts, names] : gamesByCounts) {
      all += "\n  " + counts + " at";
      for (auto& n : names) all += " " + n;
    }
    return all;
  }();
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, EveryFrameRate, ::testing::Range(1, kLevels + 1),
                         [](const ::testing::TestParamInfo<int>& level) {
                           return "Level" + std::to_string(level.param);
                         });

// ---------------------------------------------------------------- contacts and the clock

// A ball that does not turn at a corner leaves the track and dies there, at 30 frames a
// second as at 240: the contacts see it whatever the frame rate.
TEST(FairTiming, AMissedCornerKillsTheBallAtAnyFrameRate) {
  for (const char* name : {"30Hz", "240Hz"}) {
    SCOPED_TRACE(name);
    const FrameTimes* frames = nullptr;
    for (const FrameTimes& f : AllFrameTimes())
      if (std::string(f.name) == name) frames = &f;
    std::vector<double> times = ScriptedTaps(1);
    times.erase(times.begin() + 6, times.end());  // the sixth corner is never tapped
    TimedTaps taps(times);
    const PlayReport r = Play(1, *frames, &taps, false).report;
    EXPECT_EQ(r.result, "die");
    EXPECT_EQ(r.taps, 6);
    EXPECT_EQ(r.perfect, 5);
  }
}

// A frame held up for half a second: the song plays on through it, and the ball, following
// the song, is back with it at once; the bot's taps after it are still PERFECT.
TEST(FairTiming, AStalledFrameLeavesTheBallWithTheSong) {
  const FrameTimes sixty{"60Hz", {1.0 / 60}};
  CyclingStepper stepper(sixty.cycle);
  stepper.stallAt = 20;  // game time, well into level 1
  stepper.stallSeconds = 0.5;
  double offBy = 1e9;
  stepper.afterStall = [&] {
    const PlayerController* ball = PlayerController::ins.get();
    const MUSICMANAGER* music = MUSICMANAGER::ins.get();
    ASSERT_TRUE(ball && music && ball->state && ball->state->isRunNow);
    const auto song = music->SongPosition();
    ASSERT_TRUE(song);
    offBy = std::abs(ball->runClock().now() - *song);
  };
  const PlayReport r = Play(1, sixty, nullptr, true, &stepper).report;
  EXPECT_LT(offBy, 0.002) << "the ball is " << offBy * 1000 << " ms off the song after the stall";
  EXPECT_EQ(r.result, "win") << Counts(r);
  EXPECT_EQ(r.perfect, Judged(r)) << Counts(r);
}

}  // namespace
}  // namespace zb
