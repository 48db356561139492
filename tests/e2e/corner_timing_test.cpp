// Every shipped corner is on the music: the ball reaches it when the drum hit it was built
// on sounds. Two views that share no offset: the map's geometry against the composer's own
// score, and the map against the onsets heard in the decoded song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio_probe.h"
#include "composer.h"
#include "descriptor.h"
#include "map_corners.h"
#include "taps.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::CornerArrivalSeconds;

constexpr double kScoreTolerance = 0.002;  // map against score, seconds
constexpr double kOnsetTolerance = 0.015;  // map against the heard song, seconds

json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return json();
  return json::parse(in, nullptr, false);
}

// One shipped level: its composed song, the corners' hits in that song's score, and when the
// map brings the ball to each corner.
struct TimedLevel {
  int id = 0;
  std::vector<double> hitSeconds;      // song time of each corner's drum hit, from the score
  std::vector<double> arrivalSeconds;  // from the map and the level's speed
};

std::vector<TimedLevel> LoadTimedLevels() {
  const fs::path assets = ZIGBEAT_TEST_ASSETS;
  const json levelFile = ReadJson(assets / "levels.json");
  std::vector<TimedLevel> levels;
  if (!levelFile.is_object() || !levelFile.contains("Level")) {
    ADD_FAILURE() << assets / "levels.json"
                  << " cannot be read";
    return levels;
  }
  for (const json& entry : levelFile["Level"]) {
    TimedLevel level;
    level.id = entry.at("id").get<int>();
    const std::string id = std::to_string(level.id);
    std::string error;
    auto descriptor =
        compose::LoadDescriptor((assets / "songs" / (id + ".json")).string(), level.id, &error);
    if (!descriptor) {
      ADD_FAILURE() << error;
      continue;
    }
    const compose::Song song = compose::Compose(*descriptor);
    auto plan = compose::PlanLevel(song, *descriptor, &error);
    if (!plan) {
      ADD_FAILURE() << "level " << id << ": " << error;
      continue;
    }
    for (size_t hit : plan->cornerHits) level.hitSeconds.push_back(song.drumHits.at(hit).time);
    level.arrivalSeconds = CornerArrivalSeconds(ReadJson(assets / "Maps" / (id + ".json")),
                                                entry.at("speed").get<double>());
    levels.push_back(std::move(level));
  }
  return levels;
}

class ShippedCornerTiming : public testing::Test {
 protected:
  static void SetUpTestSuite() { levels_ = new std::vector<TimedLevel>(LoadTimedLevels()); }
  static void TearDownTestSuite() {
    delete levels_;
    levels_ = nullptr;
  }
  static const std::vector<TimedLevel>& levels() { return *levels_; }

 private:
  static std::vector<TimedLevel>* levels_;
};
std::vector<TimedLevel>* ShippedCornerTiming::levels_ = nullptr;

TEST_F(ShippedCornerTiming, TheBallReachesEveryCornerWhenItsHitSounds) {
  ASSERT_GE(levels().size(), 8u);
  for (const TimedLevel& level : levels()) {
    SCOPED_TRACE("level " + std::to_string(level.id));
    ASSERT_EQ(level.arrivalSeconds.size(), level.hitSeconds.size())
        << "the map's corners and the level's taps differ";
    double worst = 0;
    size_t worstCorner = 0;
    for (size_t k = 0; k < level.hitSeconds.size(); ++k) {
      const double error = level.arrivalSeconds[k] - level.hitSeconds[k];
      if (std::abs(error) > std::abs(worst)) worst = error, worstCorner = k + 1;
    }
    std::printf("level %d: worst corner %zu is %+.2f ms off its hit\n", level.id, worstCorner,
                worst * 1000);
    EXPECT_LE(std::abs(worst), kScoreTolerance)
        << "corner " << worstCorner << " is reached " << worst * 1000 << " ms after its hit";
  }
}

// Share of `times` that have an onset within the tolerance once moved by `shift` seconds.
double ShareNearOnsets(const std::vector<double>& times, const std::vector<double>& onsets,
                       double shift) {
  size_t near = 0;
  for (double t : times) {
    auto it = std::lower_bound(onsets.begin(), onsets.end(), t + shift - kOnsetTolerance);
    if (it != onsets.end() && *it <= t + shift + kOnsetTolerance) ++near;
  }
  return times.empty() ? 0 : double(near) / double(times.size());
}

// On the shipped songs 95 % to 100 % of the corners' hits have an onset this close; the
// detector misses a few hits masked by the louder parts around them.
constexpr double kOnsetShare = 0.9;
// 50 ms off the hits the detector finds at most a few onsets (0 % to 3 %): it does not fire
// everywhere, so a share near 1 means the corners are on the hits.
constexpr double kOffBeatShare = 0.2;

// The songs' onsets, found once from the decoded files.
class DecodedSongs : public ShippedCornerTiming {
 protected:
  static void SetUpTestSuite() {
    ShippedCornerTiming::SetUpTestSuite();
    onsets_ = new std::vector<std::vector<double>>();
    for (const TimedLevel& level : levels()) {
      const fs::path song =
          fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / (std::to_string(level.id) + ".ogg");
      auto sound = compose::test::LoadSound(song.string());
      if (!sound) ADD_FAILURE() << song << " cannot be decoded";
      onsets_->push_back(sound ? compose::test::DetectOnsets(sound->samples, sound->rate)
                               : std::vector<double>());
    }
  }
  static void TearDownTestSuite() {
    delete onsets_;
    onsets_ = nullptr;
    ShippedCornerTiming::TearDownTestSuite();
  }
  static const std::vector<double>& onsets(size_t level) { return onsets_->at(level); }

 private:
  static std::vector<std::vector<double>>* onsets_;
};
std::vector<std::vector<double>>* DecodedSongs::onsets_ = nullptr;

// The song as rendered: the hits the corners are built on are heard where the score has them.
TEST_F(DecodedSongs, NearlyEveryCornersHitIsAnOnsetOfTheSong) {
  ASSERT_GE(levels().size(), 8u);
  for (size_t i = 0; i < levels().size(); ++i) {
    const TimedLevel& level = levels()[i];
    SCOPED_TRACE("level " + std::to_string(level.id));
    const double onBeat = ShareNearOnsets(level.hitSeconds, onsets(i), 0);
    const double offBeat = ShareNearOnsets(level.hitSeconds, onsets(i), 0.05);
    std::printf("level %d: %.0f %% of the corners' hits are onsets (%.0f %% 50 ms later)\n",
                level.id, onBeat * 100, offBeat * 100);
    EXPECT_GE(onBeat, kOnsetShare);
    EXPECT_LE(offBeat, kOffBeatShare);
  }
}

// What the player meets: the ball reaches nearly every corner on an onset of the song.
TEST_F(DecodedSongs, TheBallMeetsAnOnsetAtNearlyEveryCorner) {
  ASSERT_GE(levels().size(), 8u);
  for (size_t i = 0; i < levels().size(); ++i) {
    const TimedLevel& level = levels()[i];
    SCOPED_TRACE("level " + std::to_string(level.id));
    const double onBeat = ShareNearOnsets(level.arrivalSeconds, onsets(i), 0);
    std::printf("level %d: %.0f %% of the corners are reached on an onset\n", level.id,
                onBeat * 100);
    EXPECT_GE(onBeat, kOnsetShare);
  }
}

}  // namespace
}  // namespace zb
