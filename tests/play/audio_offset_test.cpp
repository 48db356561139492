// The audio offset at the first tap: the song starts that much later (positive) or that far
// into it (negative), read in the silent device's song time; 0 is the designed start.
#include <optional>

#include "platform/log.h"
#include "play_fixture.h"

namespace zb::play_test {
namespace {

const Level kZigZag{1, 600, track_test::ZigZag(16)};
constexpr int kFramesAfterTap = 30;

struct SongStart {
  double songSeconds = 0;  // song time kFramesAfterTap frames after the tap's frame
  float fadeAt200Ms = 0;   // the fade-in's volume 11 frames (0.18 s) after the tap
  int logLines = 0;
};

// One game whose first tap starts the song, with `stored` in the progress store and
// `given` as this run's offset (--audio-offset).
SongStart PlayFirstTap(std::optional<int32_t> stored, std::optional<int32_t> given) {
  PlayWorld w({kZigZag});
  if (stored) w.store().SetInt("Key Audio Offset", *stored);
  RunParameters runParameters = w.world().run();
  runParameters.audioOffsetMs = given;
  w.world().SetRun(runParameters);
  MUSICMANAGER& music = *MUSICMANAGER::ins.get();
  music.LoadMusic(1);
  w.OpenAndLoad();
  LogCapture log;
  w.input().tapNext = true;
  w.Step();
  EXPECT_TRUE(PlayState::ins->isRunNow);
  SongStart run;
  w.Step(11);
  run.fadeAt200Ms = music.fVolumeShow;
  w.Step(kFramesAfterTap - 11);
  run.songSeconds = music.auSource->PlaybackSeconds().value_or(-99);
  run.logLines = log.lines();
  return run;
}

TEST(AudioOffset, ShiftsTheSongStartAgainstTheFirstTap) {
  // The designed start: the song runs from the tap's frame on.
  const SongStart designed = PlayFirstTap(std::nullopt, std::nullopt);
  EXPECT_NEAR(designed.songSeconds, (kFramesAfterTap + 1) * PlayWorld::kDt, 1e-6);
  EXPECT_GT(designed.fadeAt200Ms, 0);
  EXPECT_EQ(designed.logLines, 0);

  const struct {
    std::optional<int32_t> stored, given;
    double shiftSeconds;  // how much later the song starts
    int logLines;
  } cases[] = {
      {0, std::nullopt, 0, 0},     {200, std::nullopt, 0.2, 0}, {-150, std::nullopt, -0.15, 0},
      {900, std::nullopt, 0.3, 1},  // a damaged store: clamped, with one line
      {200, -100, -0.1, 0},         // the run's own offset wins over the stored one
      {std::nullopt, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "stored " << c.stored.value_or(-1) << ", given " << c.given.value_or(-1));
    const SongStart run = PlayFirstTap(c.stored, c.given);
    EXPECT_NEAR(run.songSeconds, designed.songSeconds - c.shiftSeconds, 1e-6);
    EXPECT_EQ(run.logLines, c.logLines);
    // A held-back song holds its fade-in back with it.
    if (c.shiftSeconds > 0)
      EXPECT_FLOAT_EQ(run.fadeAt200Ms, 0);
    else
      EXPECT_FLOAT_EQ(run.fadeAt200Ms, designed.fadeAt200Ms);
  }
}

}  // namespace
}  // namespace zb::play_test
