// Rendered audio: the drum stem's onsets sit on the taps, the effects are short and sound,
// and the generated songs are whole (length, no clipping, no gaps).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio_probe.h"
#include "composer.h"
#include "descriptor.h"
#include "effects.h"
#include "render.h"
#include "taps.h"

namespace zb::compose {
namespace {

namespace fs = std::filesystem;

std::vector<float> Mono(const Audio& a) {
  std::vector<float> m(a.left.size());
  for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (a.left[i] + a.right[i]);
  return m;
}

bool OnsetNear(const std::vector<double>& onsets, double t, double tolerance) {
  auto it = std::lower_bound(onsets.begin(), onsets.end(), t - tolerance);
  return it != onsets.end() && *it <= t + tolerance;
}

// A calm level and the fastest one; their whole drum tracks (drums alone render quickly).
class DrumStem : public testing::TestWithParam<int> {};

TEST_P(DrumStem, OnsetWithinTenMillisecondsOfEveryTap) {
  const int id = GetParam();
  const std::string path =
      (fs::path(ZIGBEAT_TEST_ASSETS) / "songs" / (std::to_string(id) + ".json")).string();
  std::string error;
  auto d = LoadDescriptor(path, id, &error);
  ASSERT_TRUE(d) << error;
  const Song song = Compose(*d);
  auto plan = PlanLevel(song, *d, &error);
  ASSERT_TRUE(plan) << error;
  RenderOptions options;
  options.channelMask = 1u << kDrumChannel;
  auto audio = RenderSong(song, ZIGBEAT_DEFAULT_SOUNDFONT, options, &error);
  ASSERT_TRUE(audio) << error;
  const auto onsets = test::DetectOnsets(Mono(*audio), kSampleRate);
  int checked = 0, shiftedHits = 0;
  // Every tap after the start is on a hit; the start tap starts the song, on no hit.
  for (size_t k = 1; k < plan->taps.size(); ++k) {
    const double t = plan->taps[k];
    ++checked;
    EXPECT_TRUE(OnsetNear(onsets, t, 0.010)) << "no drum onset near the tap at " << t << " s";
    // The detector must not fire everywhere: a few tens of milliseconds off the taps it
    // finds much less.
    if (OnsetNear(onsets, t + 0.045, 0.010)) ++shiftedHits;
  }
  EXPECT_EQ(checked, static_cast<int>(plan->level.size()) - 1);
  EXPECT_LT(shiftedHits, checked / 3);
}

INSTANTIATE_TEST_SUITE_P(Levels, DrumStem, testing::Values(1, 8));

TEST(Effects, EveryEffectIsShortAudibleAndUnclipped) {
  const auto effects = EffectScores();
  std::vector<std::string> names;
  for (const EffectScore& e : effects) {
    names.push_back(e.name);
    std::string error;
    auto audio = RenderSong(e.song, ZIGBEAT_DEFAULT_SOUNDFONT, {}, &error);
    ASSERT_TRUE(audio) << error;
    MasterEffect(&*audio, 0.7);
    const auto mono = Mono(*audio);
    EXPECT_GE(audio->Seconds(), 0.1) << e.name;
    EXPECT_LE(audio->Seconds(), 2.0) << e.name;
    float peak = 0;
    for (size_t i = 0; i < audio->left.size(); ++i)
      peak = std::max({peak, std::fabs(audio->left[i]), std::fabs(audio->right[i])});
    EXPECT_NEAR(peak, 0.7, 0.01) << e.name;
    // Sounds at once (a button answers the press) and dies away by the end.
    EXPECT_GT(test::RmsDb(mono, kSampleRate, 0, 0.1), -40) << e.name;
    const double end = audio->Seconds();
    EXPECT_LT(test::RmsDb(mono, kSampleRate, end - 0.02, end),
              test::RmsDb(mono, kSampleRate, 0, 0.1) - 12)
        << e.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Click", "BuySong", "Play", "Die", "Win", "EndGame"}));
}

TEST(Effects, SameScoreGivesTheSameOggBytes) {
  const EffectScore click = EffectScores().front();
  const fs::path dir = fs::temp_directory_path() / ("zigbeat-ogg-test-" + std::to_string(getpid()));
  std::string bytes[2];
  for (int i = 0; i < 2; ++i) {
    std::string error;
    auto audio = RenderSong(click.song, ZIGBEAT_DEFAULT_SOUNDFONT, {}, &error);
    ASSERT_TRUE(audio) << error;
    const fs::path file = dir / (std::to_string(i) + ".ogg");
    ASSERT_TRUE(WriteOgg(file.string(), *audio, 0.4, &error)) << error;
    auto decoded = test::LoadSound(file.string());
    ASSERT_TRUE(decoded) << "written OGG does not decode";
    EXPECT_NEAR(decoded->Seconds(), audio->Seconds(), 0.01);
    std::ifstream in(file, std::ios::binary);
    bytes[i].assign(std::istreambuf_iterator<char>(in), {});
  }
  fs::remove_all(dir);
  EXPECT_FALSE(bytes[0].empty());
  EXPECT_TRUE(bytes[0] == bytes[1]);
}

TEST(Master, LimitsPeaksWithoutTouchingTheBody) {
  Audio a;
  a.left.assign(kSampleRate, 0.1f);
  a.right.assign(kSampleRate, -0.1f);
  for (int i = 20000; i < 20020; ++i) a.left[i] = 3.0f;  // a spike far above the rest
  Master(&a, 0.85, 0);
  float peak = 0;
  for (float v : a.left) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(peak, 0.85f + 1e-6f);
  // Well before and well after the spike the gain is the same: the limiter let go.
  EXPECT_GT(std::fabs(a.left[2000]), 0.05f);
  EXPECT_NEAR(a.left[2000], a.left[43000], 0.01 * std::fabs(a.left[2000]));
  EXPECT_NEAR(a.left[2000], -a.right[2000], 1e-6);
}

// The songs in assets/Musics, once generated: whole, unclipped and without gaps.
TEST(GeneratedSongs, WholeUnclippedAndNeverSilentForLong) {
  int found = 0;
  for (int id = 1;; ++id) {
    const fs::path descriptor =
        fs::path(ZIGBEAT_TEST_ASSETS) / "songs" / (std::to_string(id) + ".json");
    if (!fs::exists(descriptor)) break;
    const fs::path song = fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / (std::to_string(id) + ".ogg");
    if (!fs::exists(song)) continue;
    ++found;
    auto sound = test::LoadSound(song.string());
    ASSERT_TRUE(sound) << song;
    EXPECT_GE(sound->Seconds(), 60) << song;
    EXPECT_LE(sound->Seconds(), 120) << song;
    EXPECT_LT(sound->peak, 0.999f) << song;
    EXPECT_LT(test::LongestQuiet(sound->samples, sound->rate, -45, sound->Seconds() - 3), 2.0)
        << song;
    EXPECT_LT(test::RmsDb(sound->samples, sound->rate, 0, 0.05), -60) << song << ": lead-in";
    EXPECT_LT(fs::file_size(song), 2'500'000u) << song;
  }
  if (found == 0) GTEST_SKIP() << "no songs generated yet";
}

}  // namespace
}  // namespace zb::compose
