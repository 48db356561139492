// The headless game: the boot screen runs to its load of the menu, the store gets the
// first-run defaults, and a screenshot is written.
#include "app/runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "platform/store/progress_store.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("zb-runner-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  Options Headless(long frames) {
    Options o;
    o.headless = true;
    o.frames = frames;
    o.assets = ZIGBEAT_TEST_ASSETS;
    o.dataDir = (dir / "data").string();
    o.seed = 1;
    return o;
  }
  fs::path dir;
};

// The menu proves it is there by paying the first mission: its button in the header, then
// the claim button of the first card.
TEST_F(RunnerTest, BootRunsToTheMenuAndWritesTheFirstRunDefaults) {
  const fs::path script = dir / "claim.txt";
  std::ofstream(script) << "frame 200 down 126 580\nframe 201 up 126 580\n"
                           "frame 210 down 200 290\nframe 211 up 200 290\n";
  Options o = Headless(230);
  o.script = script.string();
  EXPECT_EQ(RunGame(o), 0);
  auto store = OpenProgressStore(dir / "data");
  EXPECT_EQ(store->GetInt("Key Open Game"), 1);
  EXPECT_EQ(store->GetInt("Key Lock Level1"), 1);
  EXPECT_EQ(store->GetInt("Key Mission Claimed1"), 1) << "the menu opened and took the taps";
}

TEST_F(RunnerTest, HeadlessScreenshotIsWritten) {
  Options o = Headless(30);
  o.screenshot = (dir / "shot.png").string();
  EXPECT_EQ(RunGame(o), 0);
  EXPECT_GT(fs::file_size(dir / "shot.png"), 1000u);
}

TEST_F(RunnerTest, MissingAssetsOrScriptFailWithOneLine) {
  Options o = Headless(5);
  o.assets = (dir / "nowhere").string();
  LogCapture log;
  EXPECT_EQ(RunGame(o), 1);
  EXPECT_TRUE(log.Contains("nowhere"));
  Options s = Headless(5);
  s.script = (dir / "missing.txt").string();
  EXPECT_EQ(RunGame(s), 1);
  EXPECT_TRUE(log.Contains("missing.txt"));
}

}  // namespace
}  // namespace zb
