// The pulse the import hears and the levels it lays, judged as a player hears them: on songs
// the test renders at a known tempo, on the shipped songs (whose tempo the composer knows)
// and on recorded game music, the chosen tempo is the one a listener taps, the three
// difficulties differ, no busy passage is left without a corner, and the corners fall on
// attacks the test's own onset detector hears.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio_probe.h"
#include "beat_measure.h"
#include "import/level_plan.h"
#include "import/song_analysis.h"
#include "level_measure.h"
#include "pulse_songs.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using import_test::LevelFigures;

constexpr ImportDifficulty kDifficulties[] = {ImportDifficulty::kEasy, ImportDifficulty::kNormal,
                                              ImportDifficulty::kHard};
constexpr const char* kDifficultyNames[] = {"easy", "normal", "hard"};

struct Levels {
  std::string error;  // why no level, when not
  LevelFigures figures[3];
};

// The three levels of one song, measured.
Levels LayAndMeasure(const SongBeats& beats, const DecodedSong& song,
                     const std::vector<float>& samples, int rate) {
  const std::vector<import_test::FluxOnset> onsets = import_test::FluxOnsets(samples, rate);
  Levels out;
  for (int d = 0; d < 3; ++d) {
    std::string error;
    const auto plan = PlanImportedLevel(beats, song, kDifficulties[d], error);
    if (!plan) {
      out.error = std::string(kDifficultyNames[d]) + ": " + error;
      return out;
    }
    const std::vector<double> corners(plan->taps.begin() + 1, plan->taps.end());
    out.figures[d] = import_test::MeasureLevel(corners, onsets, samples, rate);
  }
  return out;
}

// What every level must be: each difficulty a quarter busier than the one below, hard at
// about 4 corners a second at most, no busy stretch over 4 s without a corner, and 95 % of
// the corners on an attack.
void ExpectPlayable(const Levels& levels) {
  ASSERT_EQ(levels.error, "");
  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE(kDifficultyNames[d]);
    const LevelFigures& f = levels.figures[d];
    if (d > 0) {
      EXPECT_GE(f.cornersPerSecond, 1.25 * levels.figures[d - 1].cornersPerSecond)
          << "corners a second: " << levels.figures[d - 1].cornersPerSecond << " then "
          << f.cornersPerSecond;
    }
    EXPECT_LE(f.busiestSecond, 4.25);
    EXPECT_LE(f.longestBusyHole, 4.0) << "from " << f.holeFrom << " s";
    EXPECT_GE(f.onAttack, 0.95);
  }
}

void PrintFigures(const std::string& name, double bpm, const Levels& levels) {
  std::printf(
      "%-28s %6.1f BPM  corners/s %.2f %.2f %.2f  hole %.1f s  on attack %.0f %% %.0f %% %.0f %%\n",
      name.c_str(), bpm, levels.figures[0].cornersPerSecond, levels.figures[1].cornersPerSecond,
      levels.figures[2].cornersPerSecond,
      std::max({levels.figures[0].longestBusyHole, levels.figures[1].longestBusyHole,
                levels.figures[2].longestBusyHole}),
      100 * levels.figures[0].onAttack, 100 * levels.figures[1].onAttack,
      100 * levels.figures[2].onAttack);
}

DecodedSong Streamed(const import_test::RenderedSong& r) {
  StreamedSong streamed(r.rate, 1);
  streamed.Add(r.samples.data(), static_cast<long>(r.samples.size()));
  return streamed.Finish();
}

class RenderedPulse : public ::testing::TestWithParam<import_test::PulseSong> {};

TEST_P(RenderedPulse, IsTheListenersAndItsLevelsDiffer) {
  const import_test::PulseSong& s = GetParam();
  const import_test::RenderedSong rendered = import_test::Render(s);
  const DecodedSong song = Streamed(rendered);
  const SongBeats beats = FindBeats(song);
  ASSERT_EQ(BeatProblem(beats), "");
  const double half = s.seconds / 2;
  const double early = import_test::TempoBetween(beats.beats, 2, half - 2);
  const double late = import_test::TempoBetween(beats.beats, half + 2, s.seconds - 2);
  EXPECT_NEAR(early, s.bpm, 0.02 * s.bpm) << "the first half's tempo";
  const double laterBpm = s.laterBpm > 0 ? s.laterBpm : s.bpm;
  EXPECT_NEAR(late, laterBpm, 0.02 * laterBpm) << "the second half's tempo";
  const double f = import_test::BeatFMeasure(
      import_test::WithinSpan(beats.beats, rendered.beats, 0.1), rendered.beats, 0.03);
  EXPECT_GE(f, 0.9) << "the beats are not on the true ones: " << beats.pulseFrom << ", phase "
                    << beats.grid.phase << ", first true beats " << rendered.beats[0] << " "
                    << rendered.beats[1] << ", found " << beats.beats[3] << " " << beats.beats[4];
  const Levels levels = LayAndMeasure(beats, song, rendered.samples, rendered.rate);
  PrintFigures(s.name, beats.grid.Bpm(), levels);
  ExpectPlayable(levels);
}

INSTANTIATE_TEST_SUITE_P(Songs, RenderedPulse,
                         ::testing::Values(import_test::PulseSong{"Slow70", 70},
                                           import_test::PulseSong{"Slow80", 80},
                                           import_test::PulseSong{"Steady140", 140},
                                           import_test::PulseSong{"Fast175", 175},
                                           import_test::PulseSong{"Swung96", 96, 0, 4, 2.0 / 3},
                                           import_test::PulseSong{"Waltz150", 150, 0, 3},
                                           import_test::PulseSong{"Waltz90", 90, 0, 3},
                                           import_test::PulseSong{"SpeedsUp100To124", 100, 124}),
                         [](const ::testing::TestParamInfo<import_test::PulseSong>& p) {
                           return p.param.name;
                         });

// The tempo a player asks for (`--bpm`) is the grid's, its phase the onsets': half the
// 140 BPM song's pulse lands on its kicks, 3:2 of it on every third eighth.
TEST(AskedTempo, LaysTheGridAtItOnTheOnsets) {
  const import_test::RenderedSong rendered = import_test::Render({"Steady140", 140});
  const DecodedSong song = Streamed(rendered);
  for (const double bpm : {70.0, 93.3}) {
    SCOPED_TRACE(bpm);
    PulseSettings asked;
    asked.bpm = bpm;
    double told = 0;
    asked.found = [&](const SongBeats& b) { told = b.grid.Bpm(); };
    const SongBeats beats = FindBeats(song, asked);
    EXPECT_NEAR(beats.grid.Bpm(), bpm, 1e-9);
    EXPECT_NEAR(told, bpm, 1e-9);
    EXPECT_TRUE(beats.steady);
    EXPECT_EQ(beats.pulseFrom, "the tempo asked for");
    // Every beat of the grid on a true beat or eighth.
    std::vector<double> eighths;
    for (double t : rendered.beats) eighths.insert(eighths.end(), {t, t + 60 / 280.0});
    const std::vector<double> laid =
        import_test::WithinSpan(beats.beats, rendered.beats, -0.1);
    size_t on = 0;
    for (double t : laid) {
      auto it = std::lower_bound(eighths.begin(), eighths.end(), t - 0.02);
      on += it != eighths.end() && *it <= t + 0.02;
    }
    EXPECT_EQ(on, laid.size());
  }
}

// A band that keeps the pulse for a while, loses it, finds it again and loses it: where it
// holds for most of the song the level follows it there (and its beats are the true ones);
// where it holds for less, the song is refused as having no steady beat.
TEST(WanderingPulse, IsFollowedWhereItHoldsOrRefused) {
  struct Case {
    const char* what;
    import_test::PulseSong song;
    bool imports;
  };
  const Case cases[] = {
      {"holds 0-30 s and 60-100 s of 120 s",
       {"Holds", 100, 0, 4, 0.5, 120, {{30, 60}, {100, 120}}}, true},
      {"holds 0-20 s of 120 s", {"Wanders", 100, 0, 4, 0.5, 120, {{20, 120}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const import_test::RenderedSong rendered = import_test::Render(c.song);
    const DecodedSong song = Streamed(rendered);
    const SongBeats beats = FindBeats(song);
    if (!c.imports) {
      EXPECT_EQ(BeatProblem(beats), "no steady beat")
          << beats.pulseFrom << ", held " << beats.heldSeconds << " s of " << beats.activeSeconds
          << ", grid fit " << beats.gridFit << ", tracker fit " << beats.trackerFit;
      continue;
    }
    ASSERT_EQ(BeatProblem(beats), "");
    EXPECT_FALSE(beats.steady);
    // Where the pulse holds, the beats found are the band's.
    std::vector<double> held, found;
    for (double t : rendered.beats)
      if (!c.song.WandersAt(t - 2) && !c.song.WandersAt(t + 2) && t > 3) held.push_back(t);
    for (double t : beats.beats)
      if (!c.song.WandersAt(t - 2) && !c.song.WandersAt(t + 2) && t > 3) found.push_back(t);
    EXPECT_GE(import_test::BeatFMeasure(found, held, 0.03), 0.9);
    std::string error;
    EXPECT_TRUE(PlanImportedLevel(beats, song, ImportDifficulty::kNormal, error)) << error;
  }
}

// The shipped songs, whose tempo the composer knows.
class ShippedSongPulse : public ::testing::TestWithParam<int> {};

TEST_P(ShippedSongPulse, IsTheComposersAndItsLevelsDiffer) {
  const int id = GetParam();
  const fs::path assets = ZIGBEAT_TEST_ASSETS;
  std::string error;
  auto descriptor = compose::LoadDescriptor(
      (assets / "songs" / (std::to_string(id) + ".json")).string(), id, &error);
  ASSERT_TRUE(descriptor) << error;
  const fs::path file = assets / "Musics" / (std::to_string(id) + ".ogg");
  auto song = DecodeSong(file, error);
  ASSERT_TRUE(song) << error;
  const SongBeats beats = FindBeats(*song);
  ASSERT_EQ(BeatProblem(beats), "");
  EXPECT_NEAR(beats.grid.Bpm(), descriptor->tempo, 0.02 * descriptor->tempo);
  const auto sound = compose::test::LoadSound(file.string());
  ASSERT_TRUE(sound);
  const Levels levels = LayAndMeasure(beats, *song, sound->samples, sound->rate);
  PrintFigures("song " + std::to_string(id), beats.grid.Bpm(), levels);
  ExpectPlayable(levels);
}

INSTANTIATE_TEST_SUITE_P(EightSongs, ShippedSongPulse, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "Song" + std::to_string(p.param);
                         });

// Game music recorded by others (Debian's packages, installed by scripts/setup): each song
// becomes three levels on the pulse heard, or is refused as having no steady beat. Its
// figures are printed for bench/import/README.md.
// Of several styles: a fast folk dance, a slow desert theme and a sparse ambient piece
// (hyperrogue-music), electronic tracks and a piece without a steady beat
// (singularity-music), a rock march and an orchestral piece (asc-music), an adventure
// game's guitar and band pieces (drascula-music).
const char* const kRecordedSongs[] = {
    "/usr/share/hyperrogue/music/hr-domina-hunting.ogg",
    "/usr/share/hyperrogue/music/hr3-desert.ogg",
    "/usr/share/hyperrogue/music/hr3-mirror.ogg",
    "/usr/share/games/singularity/music/Coherence.ogg",
    "/usr/share/games/singularity/music/Enemy Unknown.ogg",
    "/usr/share/games/singularity/music/Through Space.ogg",
    "/usr/share/games/asc/music/machine_wars.mp3",
    "/usr/share/games/asc/music/frontiers.mp3",
    "/usr/share/scummvm/drascula/audio/track5.ogg",
    "/usr/share/scummvm/drascula/audio/track7.ogg",
    "/usr/share/scummvm/drascula/audio/track15.ogg",
};

class RecordedPulse : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordedPulse, ImportsOrHasNoSteadyBeat) {
  const fs::path file = GetParam();
  std::error_code ec;
  if (!fs::exists(file, ec)) GTEST_SKIP() << file << " is missing: run scripts/setup";
  std::string error;
  auto song = DecodeSong(file, error);
  ASSERT_TRUE(song) << error;
  const SongBeats beats = FindBeats(*song);
  const std::string name = file.filename().string();
  if (const std::string problem = BeatProblem(beats); !problem.empty()) {
    std::printf("%-28s refused: %s\n", name.c_str(), problem.c_str());
    EXPECT_EQ(problem, "no steady beat");
    return;
  }
  const auto sound = compose::test::LoadSound(file.string());
  ASSERT_TRUE(sound);
  const Levels levels = LayAndMeasure(beats, *song, sound->samples, sound->rate);
  if (!levels.error.empty()) {
    // Beats found, but hardly a heard attack on them.
    std::printf("%-28s refused: %s\n", name.c_str(), levels.error.c_str());
    EXPECT_NE(levels.error.find("no steady beat"), std::string::npos) << levels.error;
    EXPECT_NE(levels.error.find("authoring mode"), std::string::npos) << levels.error;
    return;
  }
  PrintFigures(name, beats.grid.Bpm(), levels);
  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE(kDifficultyNames[d]);
    EXPECT_LE(levels.figures[d].busiestSecond, 4.25);
    EXPECT_LE(levels.figures[d].longestBusyHole, 4.0)
        << "from " << levels.figures[d].holeFrom << " s";
    EXPECT_GE(levels.figures[d].onAttack, 0.6);
  }
}

INSTANTIATE_TEST_SUITE_P(GameMusic, RecordedPulse, ::testing::ValuesIn(kRecordedSongs),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name = fs::path(p.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace zb
