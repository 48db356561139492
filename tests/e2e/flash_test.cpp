// No flashing: every shipped level and a song of the player's own, autoplayed headless at 30
// frames a second with every frame drawn, keeps the general flash rule in every tile of the
// screen; and with low flash the sudden changes of brightness are smaller still.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/frame_stepper.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "flash_measure.h"
#include "import/import_protocol.h"
#include "platform/child_process.h"
#include "play/play_state.h"
#include "shipped_taps.h"
#include "temp_dir.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

constexpr double kFps = 30;

// Steps the frames and hands each drawn frame to the meter; notes the frame at which the
// ball starts to run.
class MeteringStepper : public FrameStepper {
 public:
  explicit MeteringStepper(flash::Meter& meter) : meter_(meter) {}
  void Step(GameHost& host, double) override {
    host.StepFrameOrAd(1 / kFps);
    if (gfx::Renderer* renderer = host.renderer()) meter_.Add(renderer->ReadPixels());
    if (playFrom < 0 && PlayState::ins && PlayState::ins->isRunNow) playFrom = meter_.frames();
  }
  int playFrom = -1;

 private:
  flash::Meter& meter_;
};

struct MeteredRun {
  PlayReport report;
  int mostChanges = 0;     // in any second of any tile, boot screen and menu included
  double largestStep = 0;  // from one frame to the next, in play and on the end screen
  int frames = 0;
};

// Level `level` autoplayed from the boot screen, every frame drawn, and a second of its end
// screen.
MeteredRun Autoplay(int level, bool lowFlash, const fs::path& dataDir = {}) {
  ResetGameRoomStatics();
  Options options = ShippedLevelOptions(level, 1 / kFps);
  // An offscreen target: every frame is drawn, at a quarter of the size each way (a tile's
  // mean luminance hardly changes with the size it is drawn at).
  options.screenshot = "frames";
  options.offscreenWidth = 180;
  options.offscreenHeight = 320;
  if (!dataDir.empty()) {
    options.memoryStore = false;
    options.dataDir = dataDir.string();
  }
  if (lowFlash) options.lowFlash = true;
  GameHost host(options, ZIGBEAT_TEST_ASSETS);
  EXPECT_TRUE(host.ok());
  flash::Meter meter(kFps);
  MeteringStepper stepper(meter);
  MeteredRun run;
  run.report = PlayHeadless(host, level, nullptr, true, 200'000, false, &stepper);
  for (int i = 0; i < kFps; ++i) stepper.Step(host, 0);
  run.mostChanges = meter.MostChangesInASecond();
  EXPECT_GT(stepper.playFrom, 0) << "the ball ran";
  run.largestStep = meter.LargestStep(stepper.playFrom);
  run.frames = meter.frames();
  ResetGameRoomStatics();
  return run;
}

// With low flash nothing in play or on the end screen changes a tile by more than this from
// one frame to the next.
constexpr double kCalmStep = 0.035;

void ExpectNoFlashAndCalmerWithLowFlash(int level, const fs::path& dataDir = {}) {
  const MeteredRun plain = Autoplay(level, false, dataDir);
  EXPECT_EQ(plain.report.result, "win");
  EXPECT_GT(plain.frames, 600);
  EXPECT_LE(plain.mostChanges, flash::kMostChangesInASecond);
  const MeteredRun calm = Autoplay(level, true, dataDir);
  EXPECT_EQ(calm.report.Json(false), plain.report.Json(false)) << "low flash plays the same";
  EXPECT_LE(calm.mostChanges, flash::kMostChangesInASecond);
  EXPECT_LE(calm.largestStep, kCalmStep);
  EXPECT_LT(calm.largestStep, plain.largestStep);
  std::printf(
      "level %d: at most %d opposing changes a second in a tile (%d with low flash); "
      "largest step in play %.3f (%.3f with low flash)\n",
      level, plain.mostChanges, calm.mostChanges, plain.largestStep, calm.largestStep);
}

class ShippedLevelFlash : public ::testing::TestWithParam<int> {};

TEST_P(ShippedLevelFlash, NoTileFlashesAndLowFlashIsCalmer) {
  ExpectNoFlashAndCalmerWithLowFlash(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevelFlash, ::testing::Range(1, 9),
                         [](const auto& level) { return "Level" + std::to_string(level.param); });

// A song of the player's own, imported by the game's own program into a data folder of the
// test's.
TEST(ImportedLevelFlash, NoTileFlashesAndLowFlashIsCalmer) {
  test::TempDir data("zigbeat-flash");
  ChildProcess import;
  std::string error;
  ASSERT_TRUE(import.Start(
      {ZIGBEAT_GAME, "--assets", ZIGBEAT_TEST_ASSETS, "--data-dir", data.path().string(),
       "--import", (fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / "5.ogg").string()},
      error))
      << error;
  std::vector<std::string> out, err;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (!import.finished() && std::chrono::steady_clock::now() < deadline) {
    import.Poll(out, err);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(import.finished());
  int id = 0;
  for (const std::string& line : out)
    if (ReadImportLine(line).kind == ImportLine::Kind::kImported) id = ReadImportLine(line).id;
  ASSERT_GT(id, 0) << import.exitCode();
  ExpectNoFlashAndCalmerWithLowFlash(id, data.path());
}

}  // namespace
}  // namespace zb
