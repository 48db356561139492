// The steady line, for players who tap by ear: a player who taps every corner 30 ms off its
// beat, late and early in turn, leaves the track by the 22nd corner without it; with it
// the same taps win and every verdict is that tap's own (what 30 ms at the level's speed
// earns), and the run's JSON line says "steady_line":true. The same taps, and a run of
// early ones, give one and the same game at every frame rate from 30 to 1,000 a second (an
// early tap turns the ball at its corner, so no frame finds it beside the track). Exactly
// timed taps play the same either way.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/frame_stepper.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "data/game_manager.h"
#include "data/info_data_level.h"
#include "play/play_state.h"
#include "shipped_taps.h"

namespace zb {
namespace {

// How a player is off the beat: late and early in turn, or early at every corner.
enum class OffBeat { InTurn, AllEarly };

// The level's taps at their times from kStartTap, each after the start `offset` seconds
// off: late, then as early, in turn (or all early).
class OffBeatPlayer : public InputSource {
 public:
  OffBeatPlayer(std::vector<double> taps, double offset, OffBeat way = OffBeat::InTurn)
      : taps_(std::move(taps)) {
    for (size_t i = 1; i < taps_.size(); ++i)
      taps_[i] += way == OffBeat::InTurn && i % 2 ? offset : -offset;
  }
  void Sample(int64_t, double time, Input& input) override {
    input.ReleaseKey(Key::Space);
    while (next_ < taps_.size() && kStartTap + taps_[next_] <= time)
      input.PressKey(Key::Space, kStartTap + taps_[next_++]);
  }

 private:
  std::vector<double> taps_;
  size_t next_ = 0;
};

struct Game {
  PlayReport report;
  float speed = 0;
};

Game Play(int level, double offset, bool steadyLine, OffBeat way = OffBeat::InTurn,
          double frameSeconds = 1.0 / 60) {
  ResetGameRoomStatics();
  Options options = ShippedLevelOptions(level, frameSeconds);
  if (steadyLine) options.steadyLine = true;
  GameHost host(options, ZIGBEAT_TEST_ASSETS);
  OffBeatPlayer player(TapList(level), offset, way);
  Game game;
  game.report = PlayHeadless(host, level, &player, false, 2'000'000, false);
  if (GAMEMANAGER::infoDataLevel) game.speed = GAMEMANAGER::infoDataLevel->speed;
  ResetGameRoomStatics();
  return game;
}

TEST(SteadyLineInPlay, TapsThirtyMillisecondsOffInTurnLoseWithoutItAndWinWithIt) {
  // Level 4 runs fast enough that 30 ms are right on the PERFECT limit: 40 ms there.
  for (const auto& [level, offset] : {std::pair{1, 0.030}, std::pair{4, 0.040}}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Game drifting = Play(level, offset, false);
    EXPECT_EQ(drifting.report.result, "die") << Counts(drifting.report);
    EXPECT_LE(drifting.report.taps, 22) << "off the track by the 22nd corner";
    EXPECT_EQ(drifting.report.Json(false).find("steady_line"), std::string::npos);

    const Game steady = Play(level, offset, true);
    EXPECT_EQ(steady.report.result, "win") << Counts(steady.report);
    // Every judged tap is judged by its own 30 ms.
    const Verdict own = Judge::Of(steady.speed * static_cast<float>(offset));
    const int ownCount = own == Verdict::Perfect ? steady.report.perfect
                         : own == Verdict::Great ? steady.report.great
                                                 : steady.report.good;
    EXPECT_EQ(ownCount, Judged(steady.report)) << Counts(steady.report);
    EXPECT_NE(steady.report.Json(false).find(",\"steady_line\":true,"), std::string::npos)
        << steady.report.Json(false);
  }
}

// Level 1 taps 30 ms off, level 4 (faster) 40 ms: at every frame rate the game is won, with
// one and the same line (less its frame count), in turn and with every tap early.
TEST(SteadyLineInPlay, OffBeatTapsGiveTheSameGameAtEveryFrameRate) {
  const std::pair<const char*, double> rates[] = {
      {"30Hz", 1.0 / 30}, {"60Hz", 1.0 / 60}, {"144Hz", 1.0 / 144},
      {"240Hz", 1.0 / 240}, {"1000Hz", 1.0 / 1000}};
  for (const auto& [level, offset] : {std::pair{1, 0.030}, std::pair{4, 0.040}}) {
    for (const OffBeat way : {OffBeat::InTurn, OffBeat::AllEarly}) {
      SCOPED_TRACE("level " + std::to_string(level) +
                   (way == OffBeat::InTurn ? ", late and early in turn" : ", every tap early"));
      std::string first;
      for (const auto& [rate, frameSeconds] : rates) {
        SCOPED_TRACE(rate);
        const std::string line = Play(level, offset, true, way, frameSeconds).report.Json(false);
        EXPECT_NE(line.find("\"result\":\"win\""), std::string::npos) << line;
        if (first.empty()) first = line;
        EXPECT_TRUE(SameGameLine(first, line, /*framesAside=*/true))
            << "at " << rate << ": " << line << "\nat 30Hz:  " << first;
      }
    }
  }
}

TEST(SteadyLineInPlay, ExactlyTimedTapsPlayTheSameWithIt) {
  const Game plain = Play(2, 0, false);
  const Game steady = Play(2, 0, true);
  EXPECT_EQ(plain.report.result, "win");
  std::string line = steady.report.Json(false);
  line.erase(line.find(",\"steady_line\":true"), std::string(",\"steady_line\":true").size());
  EXPECT_EQ(line, plain.report.Json(false));
}

}  // namespace
}  // namespace zb
