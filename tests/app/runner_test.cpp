// The headless game: the boot screen runs to its load of the menu, the store gets the
// first-run defaults, and a screenshot shows the last frame.
#include "app/runner.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/log.h"
#include "platform/store/progress_store.h"
#include "temp_dir.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

class RunnerTest : public ::testing::Test {
 protected:
  Options Headless(long frames) {
    Options o;
    o.headless = true;
    o.frames = frames;
    o.assets = ZIGBEAT_TEST_ASSETS;
    o.dataDir = (dir / "data").string();
    o.seed = 1;
    return o;
  }
  // A folder of its own: the same test may run at once in another build of the tree.
  test::TempDir temp_{"zb-runner"};
  const fs::path dir = temp_.path();
};

// The menu proves it is there by paying the first mission: its button in the header, then
// the claim button of the first card.
TEST_F(RunnerTest, BootRunsToTheMenuAndWritesTheFirstRunDefaults) {
  const fs::path script = dir / "claim.txt";
  std::ofstream(script) << "frame 200 down 126 580\nframe 201 up 126 580\n"
                           "frame 210 down 200 290\nframe 211 up 200 290\nframe 230 quit\n";
  // No ad: a first-menu interstitial would stop the game's frames for a while.
  Options o = Headless(5000);
  o.ads = "nofill";
  o.script = script.string();
  EXPECT_EQ(RunGame(o), 0);
  auto store = OpenProgressStore(dir / "data");
  EXPECT_EQ(store->GetInt("Key Open Game"), 1);
  EXPECT_EQ(store->GetInt("Key Lock Level1"), 1);
  EXPECT_EQ(store->GetInt("Key Mission Claimed1"), 1) << "the menu opened and took the taps";
}

// --no-ads reaches the ad manager: a game played with it asks the ad network for nothing (no
// load, no interstitial at the end screen) and still pays its diamonds; the same game without
// it loads its ads.
TEST_F(RunnerTest, NoAdsLeavesEveryAdOutOfAPlayedGame) {
  for (bool noAds : {false, true}) {
    SCOPED_TRACE(noAds ? "--no-ads" : "with ads");
    Options o = Headless(20000);
    o.dataDir = (dir / (noAds ? "no-ads" : "ads")).string();
    o.play = 1;
    o.autoplay = true;
    o.noAds = noAds;
    LogCapture log;
    EXPECT_EQ(RunGame(o), 0);
    EXPECT_EQ(log.Contains("ads:"), !noAds) << log.text();
    auto store = OpenProgressStore(*o.dataDir);
    EXPECT_GT(store->GetInt("Key Diamond"), 0) << "the won game paid its diamonds";
  }
}

// The number of different colours in a PNG picture, and its size; 0 when it cannot be read.
struct PictureSummary {
  int width = 0, height = 0;
  size_t colours = 0;
};
PictureSummary Summarise(const fs::path& file) {
  PictureSummary summary;
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) return summary;
  SDL_Surface* picture = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!picture) return summary;
  summary.width = picture->w;
  summary.height = picture->h;
  std::set<uint32_t> colours;
  const auto* px = static_cast<const uint8_t*>(picture->pixels);
  for (int y = 0; y < picture->h; ++y)
    for (int x = 0; x < picture->w; ++x) {
      uint32_t colour;
      std::memcpy(&colour, px + y * picture->pitch + x * 4, 4);
      colours.insert(colour);
    }
  SDL_FreeSurface(picture);
  summary.colours = colours.size();
  return summary;
}

// The saved picture is the last frame drawn, whether the run ends on its frame count or on a
// scripted quit long before it: the boot screen's pictures and text, never a blank sheet.
TEST_F(RunnerTest, HeadlessScreenshotShowsTheLastFrame) {
  const fs::path quitScript = dir / "quit.txt";
  std::ofstream(quitScript) << "frame 30 quit\n";
  struct Case {
    const char* ending;
    long frames;
    std::optional<std::string> script;
  };
  const Case cases[] = {
      {"the frame count", 30, std::nullopt},
      {"a scripted quit", 600, quitScript.string()},
  };
  for (const Case& c : cases) {
    Options o = Headless(c.frames);
    o.script = c.script;
    o.screenshot = (dir / "shot.png").string();
    ASSERT_EQ(RunGame(o), 0) << c.ending;
    const PictureSummary shot = Summarise(*o.screenshot);
    EXPECT_EQ(shot.width, 720) << c.ending;
    EXPECT_EQ(shot.height, 1280) << c.ending;
    EXPECT_GT(shot.colours, 100u) << c.ending << ": the picture is blank";
    fs::remove(*o.screenshot);
  }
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

// The picture of a whole map: written, as wide as a whole number of columns, and showing the
// track and the path (lit pixels), not a black sheet; a level without a map is one line.
TEST_F(RunnerTest, MapPictureIsWrittenAndNotBlank) {
  Options o = Headless(1);
  o.headless = false;  // a map picture never opens a window
  o.renderMapId = 3;
  o.renderMapFile = (dir / "map3.png").string();
  ASSERT_EQ(RunGame(o), 0);
  SDL_Surface* loaded = IMG_Load(o.renderMapFile.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  SDL_Surface* picture = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->w % 540, 0);
  EXPECT_GT(picture->w, 540) << "a long map takes several columns";
  long lit = 0, path = 0;
  const auto* px = static_cast<const uint8_t*>(picture->pixels);
  for (int y = 0; y < picture->h; ++y)
    for (int x = 0; x < picture->w; ++x) {
      const uint8_t* p = px + y * picture->pitch + x * 4;
      if (p[0] + p[1] + p[2] > 300) ++lit;
      if (p[0] > 200 && p[1] > 180 && p[2] < 140) ++path;  // the yellow ideal path
    }
  SDL_FreeSurface(picture);
  EXPECT_GT(lit, 5000);
  EXPECT_GT(path, 500);

  Options missing = Headless(1);
  missing.renderMapId = 99;
  missing.renderMapFile = (dir / "map99.png").string();
  LogCapture log;
  EXPECT_EQ(RunGame(missing), 1);
  EXPECT_TRUE(log.Contains("Maps/99")) << log.text();
  EXPECT_FALSE(fs::exists(dir / "map99.png"));
}

// --play names a level of the catalogue the boot screen reads (the shipped ones, then the
// player's own), or gets one line with the ids there are, runs joined.
TEST_F(RunnerTest, PlayNamesALevelThereIsOrOneLineWithTheIds) {
  const fs::path mine = dir / "mine";
  fs::create_directories(mine);
  std::string records;
  for (int id : {1001, 1002, 1004})
    records += std::string(records.empty() ? "" : ",") + R"({"id": )" + std::to_string(id) +
               R"(, "name": "Mine", "speed": 450.0, "type": 0, "price": 0, "line_1": "0121"})";
  std::ofstream(mine / "levels.json") << R"({"Level": [)" << records << "]}";
  struct Case {
    std::optional<int> play;
    const char* error;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {1, ""},
      {8, ""},
      {1002, ""},
      {9, "--play 9: there is no level 9; the levels are 1 to 8, 1001, 1002, 1004"},
      {1003, "--play 1003: there is no level 1003; the levels are 1 to 8, 1001, 1002, 1004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.play.value_or(0));
    Options o = Headless(1);
    o.play = c.play;
    o.playerLevels = mine.string();
    EXPECT_EQ(PlayLevelError(o, ZIGBEAT_TEST_ASSETS), c.error);
  }
}

}  // namespace
}  // namespace zb
