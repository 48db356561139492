// The whole import, as `zigbeat --import` runs it: on each shipped song and on real recorded
// music the level is made, won by autoplay at every frame rate, and its corners lie on
// onsets heard in the song.
#include <gtest/gtest.h>

#include "app/runner.h"
#include "import_test_support.h"

namespace zb::import_test {
namespace {

class ImportedShippedSong : public ::testing::TestWithParam<int> {};

TEST_P(ImportedShippedSong, IsWonEverywhereWithEveryCornerOnAHeardOnset) {
  test::TempDir data("zigbeat-import");
  const fs::path song = Assets() / "Musics" / (std::to_string(GetParam()) + ".ogg");
  const ImportResult result = ImportSong(data.path(), song);
  ASSERT_TRUE(result.ok) << result.error;
  const std::vector<double> corners = CornerTimes(data.path(), result.level);
  ASSERT_EQ(corners.size() + 1, result.level.strLine.size());
  const CornerFit fit = FitToOnsets(corners, song, 0.020);
  EXPECT_EQ(fit.share, 1.0) << "the worst corner is " << fit.worst * 1000 << " ms off an onset";
}

INSTANTIATE_TEST_SUITE_P(EightSongs, ImportedShippedSong, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "Song" + std::to_string(p.param);
                         });

// A song recorded by musicians, not composed by the game: its tempo is a player's, its
// onsets are not all on a grid.
TEST(ImportedRealMusic, IsWonEverywhereWithMostCornersOnAHeardOnset) {
  const fs::path song = ZIGBEAT_REAL_MUSIC;
  std::error_code ec;
  if (!fs::exists(song, ec)) GTEST_SKIP() << song << " is missing: run scripts/setup test";
  test::TempDir data("zigbeat-import");
  const ImportResult result = ImportSong(data.path(), song);
  ASSERT_TRUE(result.ok) << result.error;
  const std::vector<double> corners = CornerTimes(data.path(), result.level);
  ASSERT_GT(corners.size(), 50u);
  const CornerFit fit = FitToOnsets(corners, song, 0.020);
  EXPECT_GE(fit.share, 0.85);
  std::printf("%zu corners, %.1f %% within 20 ms of an onset\n", corners.size(), fit.share * 100);
}

// `zigbeat --import`: a progress line a step, then one line naming the level; and one line,
// exit code 1, for a song no level is made of.
TEST(ImportCommand, SaysHowItGoesAndWhichLevelItMade) {
  test::TempDir data("zigbeat-import");
  Options o;
  o.importSong = (Assets() / "Musics" / "1.ogg").string();
  o.levelName = "Midnight Mine";
  o.dataDir = data.path().string();
  o.assets = Assets().string();
  testing::internal::CaptureStdout();
  const int code = RunGame(o);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("importing:   0% reading the song\n"), std::string::npos) << out;
  EXPECT_NE(out.find("% finding the beats\n"), std::string::npos) << out;
  EXPECT_NE(out.find("% the beat: 106.0 BPM (the onsets' grid)\n"), std::string::npos) << out;
  // The song's three maps take 10001 (easy) to 10003 (hard): the id printed is normal's.
  const std::string last = "imported level 10002: Midnight Mine\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);

  // A tempo the player hears: the grid is laid at it (the same song, imported once more).
  o.importBpm = 53;
  o.importAgain = true;
  o.levelName = "Half Time";
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunGame(o), 0);
  const std::string asked = testing::internal::GetCapturedStdout();
  EXPECT_NE(asked.find("% the beat: 53.0 BPM (the tempo asked for)\n"), std::string::npos) << asked;
  o.importBpm.reset();
  o.importAgain = false;

  o.importSong = (data.path() / "absent.ogg").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunGame(o), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("absent.ogg: no such file"), std::string::npos) << said;
}

}  // namespace
}  // namespace zb::import_test
