// The beats the import finds in the shipped songs, against the true beats their composer
// knows: the tempo, the metrical level and the phase all have to be right.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "beat_measure.h"
#include "import/level_plan.h"
#include "import/song_analysis.h"
#include "track/track_shape.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

// Checks the import's beat finding and the levels planned from it. Shipped songs are decoded and
// their found beats scored against the beats their composer gives, while a synthetic band that
// speeds up covers the case where no fixed grid holds. A fixture then analyses one song once and
// plans a level from it at each difficulty, comparing taps, gaps, speed and track shape. The last
// test checks the scoring function that the beat tests rely on.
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
  // Found beats more than 0.1 s outside the composed span are dropped first, so they don't count
  // against precision. Finding only every other beat would give precision 1 and recall 0.5, a
  // score of about 0.67, and fail.
  const double f =
      import_test::BeatFMeasure(import_test::WithinSpan(beats.beats, truth, 0.1), truth, 0.03);
  EXPECT_GE(f, 0.95) << "tempo " << beats.grid.Bpm() << ", phase " << beats.grid.phase;
}

// The end of the range is left out, so this runs songs 1 to 8.
INSTANTIATE_TEST_SUITE_P(EightSongs, ShippedSongBeats, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "Song" + std::to_string(p.param);
                         });

// A band that speeds up: no one grid holds, so the tracker's own beats are kept, and they
// follow the hits as the tempo climbs.
TEST(DriftingTempo, KeepsTheTrackersBeatsThatFollowIt) {
  const int rate = 22050;
  std::vector<double> hits;
  // The first gap is 60 / 100 = 0.6 s, and each later one is a little shorter, as the tempo gains
  // 0.25 per hit and nears 123 by the end.
  for (double t = 0.5, bpm = 100; t < 50; t += 60 / bpm, bpm += 0.25) hits.push_back(t);
  // Two seconds longer than the last possible hit, so the eighth of a second written for each hit
  // stays inside the buffer.
  std::vector<float> samples(static_cast<size_t>(52 * rate), 0.0f);
  for (double t : hits)
    for (int i = 0; i < rate / 8; ++i) {
      // Each hit is a low and a high tone dying away together. Their sum stays below 0.5 * 1.5 =
      // 0.75, so nothing clips.
      const double x = static_cast<double>(i) / rate;
      samples[static_cast<size_t>(t * rate) + static_cast<size_t>(i)] +=
          static_cast<float>(0.5 * std::exp(-x / 0.04) *
                             (std::sin(2 * M_PI * 80 * x) + 0.5 * std::sin(2 * M_PI * 1500 * x)));
    }
  StreamedSong streamed(rate, 1);
  streamed.Add(samples.data(), static_cast<long>(samples.size()));
  const SongBeats beats = FindBeats(streamed.Finish());
  EXPECT_FALSE(beats.steady);
  // An unsteady tempo alone is not a reason to refuse a song.
  EXPECT_EQ(BeatProblem(beats), "");
  EXPECT_GE(import_test::BeatFMeasure(import_test::WithinSpan(beats.beats, hits, 0.1), hits, 0.03),
            0.9);
}

// Taps by difficulty, on one shipped song: easy is on the beat at most, hard adds the
// strong eighths and notes between the beats; every level turns without touching itself.
class TapsByDifficulty : public ::testing::Test {
 protected:
  // Runs once for the suite, so decoding and beat finding are not repeated for each test; the
  // tests only read the results.
  static void SetUpTestSuite() {
    std::string error;
    song_ = new DecodedSong(*DecodeSong(fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / "5.ogg", error));
    beats_ = new SongBeats(FindBeats(*song_));
  }
  static void TearDownTestSuite() {
    delete song_;
    delete beats_;
  }
  static double ToNearestBeat(double t) {
    const double p = beats_->grid.period;
    // The remainder keeps the sign of its dividend, hence the absolute values below. With period
    // 0.5 and phase 0.1, a time of 0.55 leaves 0.45, which is 0.05 from the next beat.
    const double d = std::fmod(t - beats_->grid.phase, p);
    return std::min(std::abs(d), p - std::abs(d));
  }
  static DecodedSong* song_;
  static SongBeats* beats_;
};
DecodedSong* TapsByDifficulty::song_ = nullptr;
SongBeats* TapsByDifficulty::beats_ = nullptr;

TEST_F(TapsByDifficulty, EasyKeepsToTheBeatAndHardGoesBetween) {
  const double beat = beats_->grid.period;
  struct Case {
    ImportDifficulty difficulty;
    const char* name;
    double shortestGap;
  };
  // Ordered from easy to hard, because each plan must hold more taps than the one before it. The
  // gaps are in seconds.
  const Case cases[] = {{ImportDifficulty::kEasy, "easy", 0.9 * beat},
                        {ImportDifficulty::kNormal, "normal", 0.2},
                        {ImportDifficulty::kHard, "hard", 0.18}};
  size_t fewer = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto plan = PlanImportedLevel(*beats_, *song_, c.difficulty, error);
    ASSERT_TRUE(plan) << error;
    ASSERT_EQ(plan->level.size(), plan->taps.size());
    EXPECT_EQ(plan->taps[0], 0);
    EXPECT_GT(plan->taps.size(), fewer) << "not more taps than the easier difficulty";
    fewer = plan->taps.size();
    size_t between = 0;
    for (size_t k = 1; k < plan->taps.size(); ++k) {
      // The first entry is the start at 0, so the gap from it to the next tap is not held to the
      // limit.
      if (k > 1) {
        EXPECT_GE(plan->taps[k] - plan->taps[k - 1], c.shortestGap - 1e-6) << "tap " << k;
      }
      // More than a tenth of a beat off counts as between; an eighth note lies half a beat off.
      if (ToNearestBeat(plan->taps[k]) > 0.1 * beat) ++between;
    }
    if (c.difficulty == ImportDifficulty::kEasy) {
      EXPECT_EQ(between, 0u);
    }
    if (c.difficulty == ImportDifficulty::kHard) {
      EXPECT_GT(between, plan->taps.size() / 5);
    }
    EXPECT_GT(plan->endTime, plan->taps.back());
    EXPECT_GE(plan->speed, 400);
    EXPECT_LE(plan->speed, 700);
    // -1 means that no straight of the track touches another.
    EXPECT_EQ(track_shape::FirstTouchingStraight(
                  track_shape::TrackNodes(plan->taps, plan->endTime, plan->level, plan->speed)),
              -1);
  }
}

// The figure the beats are scored by: a found beat counts once, within the tolerance.
TEST(BeatFMeasure, CountsEachTrueBeatOnceWithinTheTolerance) {
  const std::vector<double> truth = {1, 2, 3, 4};
  struct Case {
    const char* what;
    std::vector<double> found;
    double f;
  };
  // Double time hits all four beats with seven finds: precision 4/7, recall 1. Two finds on one
  // beat score a single hit: precision 1/2, recall 1/4, so 1/3 in all.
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
