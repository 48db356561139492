// The beats the import finds in the shipped songs, against the true beats their composer
// knows: the tempo, the metrical level and the phase all have to be right.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "beat_measure.h"
#include "import/song_analysis.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

class ShippedSongBeats : public ::testing::TestWithParam<int> {};

TEST_P(ShippedSongBeats, MatchTheTrueBeatsAtTheirTempo) {
  const int id = GetParam();
  const fs::path assets = ZIGBEAT_TEST_ASSETS;
  std::string error;
  auto descriptor = compose::LoadDescriptor(
      (assets / "songs" / (std::to_string(id) + ".json")).string(), id, &error);
  ASSERT_TRUE(descriptor) << error;
  auto song = DecodeSong(assets / "Musics" / (std::to_string(id) + ".ogg"), error);
  ASSERT_TRUE(song) << error;
  const std::vector<double> truth = import_test::TrueBeats(compose::Compose(*descriptor));

  const SongBeats beats = FindBeats(*song);
  EXPECT_TRUE(beats.steady);
  EXPECT_EQ(BeatProblem(beats), "");
  EXPECT_NEAR(beats.grid.Bpm(), descriptor->tempo, 0.05);
  const double f =
      import_test::BeatFMeasure(import_test::WithinSpan(beats.beats, truth, 0.1), truth, 0.03);
  EXPECT_GE(f, 0.95) << "tempo " << beats.grid.Bpm() << ", phase " << beats.grid.phase;
}

INSTANTIATE_TEST_SUITE_P(EightSongs, ShippedSongBeats, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "Song" + std::to_string(p.param);
                         });

// The figure the beats are scored by: a found beat counts once, within the tolerance.
TEST(BeatFMeasure, CountsEachTrueBeatOnceWithinTheTolerance) {
  const std::vector<double> truth = {1, 2, 3, 4};
  struct Case {
    const char* what;
    std::vector<double> found;
    double f;
  };
  const Case cases[] = {
      {"every beat", {1.01, 2, 2.99, 4.02}, 1.0},
      {"off-beats", {1.5, 2.5, 3.5}, 0.0},
      {"double time", {1, 1.5, 2, 2.5, 3, 3.5, 4}, 2 * (4.0 / 7) / (4.0 / 7 + 1)},
      {"two finds on one beat", {1, 1.01}, 2 * 0.5 * 0.25 / 0.75},
      {"nothing", {}, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(import_test::BeatFMeasure(c.found, truth, 0.03), c.f, 1e-9) << c.what;
}

}  // namespace
}  // namespace zb
