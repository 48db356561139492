// The authoring save never destroys a map: a track without a corner or with geometry past
// any number writes nothing, a save over a map keeps the one before as ID.json.bak, and a
// save that fails leaves the old file whole.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "platform/sprite.h"
#include "track_fixture.h"

namespace zb::track_test {
namespace {

namespace fs = std::filesystem;

const std::string kShippedMap = "{\"name\": \"MAP\", \"note\": \"a finished map\"}\n";

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Key E, its stdout line(s) returned.
std::string PressE(TrackWorld& w) {
  testing::internal::CaptureStdout();
  w.Press(false, false, true);
  return testing::internal::GetCapturedStdout();
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class NoCornerYet : public ::testing::TestWithParam<int> {};

TEST_P(NoCornerYet, ELeavesTheMapThereAloneAndSaysWhy) {
  TrackWorld w({{1, 800, ZigZag(14)}});
  const fs::path file = w.assets() / "Maps" / "1.json";
  WriteFile(file, kShippedMap);
  PlayCreate& b = w.Open(1);
  for (int i = 0; i < GetParam(); ++i) {
    w.Tap();
    w.Step(11);
  }
  LogCapture log;
  EXPECT_EQ(PressE(w), "");
  w.Step();
  EXPECT_EQ(ReadFile(file), kShippedMap);
  EXPECT_EQ(FilesIn(file.parent_path()), std::vector<std::string>{"1.json"});
  EXPECT_TRUE(log.Contains("Maps/1.json not saved: the track has no corner node yet"))
      << log.text();
  EXPECT_EQ(b.notice(), "");
  EXPECT_NE(b.warning().find("not saved"), std::string::npos);
  EXPECT_EQ(b.savedPath(), "");
}

// E before any tap; E after the start tap only.
INSTANTIATE_TEST_SUITE_P(MapSave, NoCornerYet, ::testing::Values(0, 1));

TEST(MapSave, ASaveOverAMapKeepsTheOneThatStoodBeforeTheScene) {
  TrackWorld w({{1, 800, ZigZag(14)}});
  const fs::path file = w.assets() / "Maps" / "1.json";
  WriteFile(file, kShippedMap);
  w.Open(1);
  w.TapAll(12);
  w.Step();
  EXPECT_EQ(ReadFile(file), TemplateLibrary::Text(w.map()));
  EXPECT_EQ(ReadFile(w.assets() / "Maps" / "1.json.bak"), kShippedMap);
  // A second E saves the map again; the backup is still the map from before the scene.
  EXPECT_EQ(PressE(w), "saved " + file.string() + "\n");
  w.Step();
  EXPECT_EQ(ReadFile(w.assets() / "Maps" / "1.json.bak"), kShippedMap);
  EXPECT_EQ(FilesIn(file.parent_path()), (std::vector<std::string>{"1.json", "1.json.bak"}));
  // The game, like the tests, loads a map by its id: the backup is no map of its own.
  EXPECT_NE(w.library().Load("Maps/1"), nullptr);
}

TEST(MapSave, TheSameMapAgainLeavesTheFileAsItWasAndNoBackup) {
  std::string first;
  {
    TrackWorld w({{1, 800, ZigZag(14)}});
    w.Open(1);
    testing::internal::CaptureStdout();
    w.TapAll(12);
    testing::internal::GetCapturedStdout();
    first = ReadFile(w.assets() / "Maps" / "1.json");
  }
  ASSERT_FALSE(first.empty());
  TrackWorld w({{1, 800, ZigZag(14)}});
  WriteFile(w.assets() / "Maps" / "1.json", first);
  w.Open(1);
  testing::internal::CaptureStdout();
  w.TapAll(12);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "saved " + (w.assets() / "Maps" / "1.json").string() + "\n");
  EXPECT_EQ(ReadFile(w.assets() / "Maps" / "1.json"), first);
  EXPECT_EQ(FilesIn(w.assets() / "Maps"), std::vector<std::string>{"1.json"});
}

TEST(MapSave, AWriteThatFailsLeavesTheOldMapWhole) {
  TrackWorld w({{1, 800, ZigZag(14)}});
  // The map is a symbolic link to one kept elsewhere: a save never replaces a link, so the
  // write fails, and what the link points to stays whole.
  const fs::path kept = w.assets() / "kept.json";
  WriteFile(kept, kShippedMap);
  const fs::path file = w.assets() / "Maps" / "1.json";
  fs::create_directories(file.parent_path());
  fs::create_symlink(kept, file);
  PlayCreate& b = w.Open(1);
  LogCapture log;
  testing::internal::CaptureStdout();
  w.TapAll(12);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ReadFile(file), kShippedMap);
  EXPECT_TRUE(log.Contains("Maps/1.json")) << log.text();
  EXPECT_EQ(b.notice(), "");
  EXPECT_EQ(b.savedPath(), "");
}

TEST(MapSave, GeometryPastAnyNumberIsNeitherLaidNorSaved) {
  // At 1e19 units a second, two and a half seconds between taps make a straight whose
  // squared length is past the largest float.
  TrackWorld w({{1, 1e19f, ZigZag(20)}}, 60);
  const fs::path file = w.assets() / "Maps" / "1.json";
  WriteFile(file, kShippedMap);
  PlayCreate& b = w.Open(1);
  LogCapture log;
  testing::internal::CaptureStdout();
  w.TapAll(150);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  w.Step();
  EXPECT_EQ(ReadFile(file), kShippedMap);
  EXPECT_EQ(log.lines(), 2) << log.text();
  EXPECT_TRUE(log.Contains("not a finite number")) << log.text();
  EXPECT_TRUE(log.Contains("Maps/1.json not saved")) << log.text();
  // Nothing laid holds a number the map file could not store.
  for (GameObject* folder : {&w.conner(), &w.line()})
    for (int i = 0; i < folder->childCount(); ++i) {
      Vec3 p = folder->GetChild(i)->position();
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      if (auto* tiled = folder->GetChild(i)->GetComponent<TiledSprite>()) {
        EXPECT_TRUE(std::isfinite(tiled->dimensions.y));
      }
    }
  EXPECT_EQ(b.savedPath(), "");
}

class SpeedNotPositive : public ::testing::TestWithParam<float> {};

TEST_P(SpeedNotPositive, GivesOneWarningLineNamingTheLevel) {
  TrackWorld w({{1, GetParam(), ZigZag(14)}});
  LogCapture log;
  w.Open(1);
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("level 1 has the speed")) << log.text();
}

INSTANTIATE_TEST_SUITE_P(MapSave, SpeedNotPositive, ::testing::Values(0.0f, -500.0f));

TEST(MapSave, APositiveSpeedGivesNoWarning) {
  TrackWorld w({{1, 450, ZigZag(14)}});
  LogCapture log;
  w.Open(1);
  EXPECT_EQ(log.lines(), 0) << log.text();
}

}  // namespace
}  // namespace zb::track_test
