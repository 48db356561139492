// The menu played headless through the game's own command line: scripted taps and keys on
// the real scene, the real store on disk, and a restart that keeps all progress but the
// sound switches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/game_rooms.h"
#include "app/runner.h"
#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "platform/store/progress_store.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

class MenuE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zb-menu-e2e-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ResetGameRoomStatics();
  }
  void TearDown() override {
    ResetGameRoomStatics();
    fs::remove_all(dir_);
  }

  // One app run: a new process as far as the game's statics go.
  int Run(const std::string& script, long frames, const std::string& ads = "nofill") {
    Options o;
    o.headless = true;
    o.frames = frames;
    o.assets = ZIGBEAT_TEST_ASSETS;
    o.dataDir = (dir_ / "data").string();
    o.seed = 7;
    o.ads = ads;
    if (!script.empty()) {
      const fs::path file = dir_ / ("script" + std::to_string(++runs_) + ".txt");
      std::ofstream(file) << script;
      o.script = file.string();
    }
    ResetGameRoomStatics();
    return RunGame(o);
  }
  std::unique_ptr<ProgressStore> Store() { return OpenProgressStore(dir_ / "data"); }

  fs::path dir_;
  int runs_ = 0;
};

// A tap at a design point in two frames: press, then release.
std::string Tap(int frame, int x, int y) {
  return "frame " + std::to_string(frame) + " down " + std::to_string(x) + " " + std::to_string(y) +
         "\nframe " + std::to_string(frame + 1) + " up " + std::to_string(x) + " " +
         std::to_string(y) + "\n";
}

TEST_F(MenuE2ETest, BuysClaimsAndSwitchesThenARestartKeepsAllButTheSwitches) {
  ASSERT_EQ(Run("", 160), 0);  // a fresh store: boot, first-run defaults, the menu
  Store()->SetInt("Key Diamond", 1000);

  // The menu is open from about frame 122; its opening routine ends about 70 frames later.
  const std::string script = "frame 210 arrowdown\n" +  // level 2 to the middle
                             Tap(215, 0, 100) +         // buy level 2 (100)
                             Tap(230, -60, 580) +       // the character shop
                             Tap(240, 0, 250) +         // buy and select character 2 (100)
                             "frame 250 escape\n" +     //
                             Tap(255, 126, 580) +       // missions
                             Tap(265, 200, 290) +       // claim mission 1 (+50)
                             Tap(270, 200, 290) +       // once only
                             "frame 280 escape\n" +     //
                             Tap(285, 312, 580) +       // settings
                             Tap(295, 110, 260) +       // sound effects off
                             Tap(305, 110, 140) +       // music off
                             "frame 315 escape\nframe 330 quit\n";
  ASSERT_EQ(Run(script, 3000), 0);
  EXPECT_FALSE(AUDIOMANAGER::isOnAudio) << "the switches took the taps";
  EXPECT_FALSE(MUSICMANAGER::isOnMusic);
  {
    auto store = Store();
    EXPECT_EQ(store->GetInt("Key Lock Level2"), 1);
    EXPECT_EQ(store->GetInt("Key Lock Char2"), 1);
    EXPECT_EQ(store->GetInt("Key Char Selected"), 2);
    EXPECT_EQ(store->GetInt("Key Mission Claimed1"), 1);
    EXPECT_EQ(store->GetInt("Key Diamond"), 1000 - 100 - 100 + 50);
  }

  ASSERT_EQ(Run("", 200), 0);  // a restart
  EXPECT_TRUE(AUDIOMANAGER::isOnAudio) << "the switches are not kept";
  EXPECT_TRUE(MUSICMANAGER::isOnMusic);
  auto store = Store();
  EXPECT_EQ(store->GetInt("Key Lock Level2"), 1);
  EXPECT_EQ(store->GetInt("Key Char Selected"), 2);
  EXPECT_EQ(store->GetInt("Key Mission Claimed1"), 1);
  EXPECT_EQ(store->GetInt("Key Diamond"), 850);
}

}  // namespace
}  // namespace zb
