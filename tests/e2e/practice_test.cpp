// Practice as a player meets it, through the game's own program: laps of a span of level 1
// at each rate, what the store holds after them, and the slowed song as the game wrote it
// with --audio-out, heard by detectors the game does not use (a long-term spectrum's shift
// for the pitch, short-time energy for the onsets).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio_probe.h"
#include "temp_dir.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using compose::test::DetectOnsets;
using compose::test::LoadSound;
using compose::test::MonoSound;
using zb::test::TempDir;

struct GameRun {
  int code = -1;
  std::vector<json> laps;
};

// The game headless with a bot tapping, practising level 1; its JSON lines.
GameRun Practice(const fs::path& dataDir, const std::string& args) {
  const std::string command = std::string(ZIGBEAT_GAME) + " --headless --no-ads --autoplay" +
                              " --assets " + ZIGBEAT_TEST_ASSETS + " --data-dir " +
                              dataDir.string() + " --play 1 --practice " + args;
  GameRun run;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return run;
  std::string text;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, out)) text.append(buf, n);
  run.code = pclose(out);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    json line = json::parse(text.substr(start, end - start), nullptr, false);
    if (line.is_object()) run.laps.push_back(line);
  }
  return run;
}

std::map<std::string, long> StoreRows(const fs::path& dataDir) {
  std::map<std::string, long> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dataDir / "progress.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, value FROM progress", -1, &q, nullptr);
    while (q && sqlite3_step(q) == SQLITE_ROW)
      rows[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))] = sqlite3_column_int64(q, 1);
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return rows;
}

TEST(Practice, AutoplayWinsEveryLapAtEachRateAndTheLineSaysTheRateAndSpan) {
  for (const double rate : {0.5, 0.75, 1.0}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    TempDir data;
    char rateText[16];
    std::snprintf(rateText, sizeof rateText, "%.2f", rate);
    const GameRun run = Practice(data.path(), std::string("--rate ") + rateText +
                                              " --from 8 --to 24 --laps 3");
    EXPECT_EQ(run.code, 0);
    ASSERT_EQ(run.laps.size(), 3u);
    for (const json& lap : run.laps) {
      EXPECT_EQ(lap.value("result", ""), "win") << lap.dump();
      EXPECT_DOUBLE_EQ(lap.value("rate", 0.0), rate);
      EXPECT_EQ(lap.value("from", -1), 8);
      EXPECT_EQ(lap.value("to", -1), 24);
      // The bot taps exactly where a corner is: every corner of the span PERFECT.
      EXPECT_EQ(lap.value("taps", 0), 16);
      EXPECT_EQ(lap.value("perfect", 0), 16) << lap.dump();
    }
  }
}

TEST(Practice, PaysNothingAndRemembersOnlyTheRateAndSpan) {
  TempDir data;
  // A game first, so that the store holds a balance, stars and a percent to keep.
  const std::string game = std::string(ZIGBEAT_GAME) + " --headless --no-ads --autoplay" +
                           " --assets " + ZIGBEAT_TEST_ASSETS + " --data-dir " +
                           data.path().string() + " --play 1 > /dev/null";
  ASSERT_EQ(std::system(game.c_str()), 0);
  std::map<std::string, long> before = StoreRows(data.path());
  ASSERT_GT(before["Key Diamond"], 0);
  ASSERT_EQ(before["Key Star Level1"], 3);
  ASSERT_GT(before["Key Perfect1"], 0);

  const GameRun run = Practice(data.path(), "--rate 0.75 --from 8 --to 24 --laps 2");
  ASSERT_EQ(run.laps.size(), 2u);
  std::map<std::string, long> after = StoreRows(data.path());
  EXPECT_EQ(after["Key Practice Rate1"], 75);
  EXPECT_EQ(after["Key Practice From1"], 9);  // corners are kept one up
  EXPECT_EQ(after["Key Practice To1"], 25);
  for (const char* key : {"Key Practice Rate1", "Key Practice From1", "Key Practice To1"})
    after.erase(key);
  EXPECT_EQ(after, before) << "a practice changed the store beyond its rate and span";

  // The next practice of the level, asked for nothing, takes them up.
  const GameRun again = Practice(data.path(), "");
  ASSERT_EQ(again.laps.size(), 1u);
  EXPECT_DOUBLE_EQ(again.laps[0].value("rate", 0.0), 0.75);
  EXPECT_EQ(again.laps[0].value("from", -1), 8);
  EXPECT_EQ(again.laps[0].value("to", -1), 24);
}

// --- listening to the written mix ---

// What aubio's pitch tracker (yinfft; the game reads no pitch) hears in [from, to) seconds
// of `file`: a histogram of its pitches in twentieths of a semitone, MIDI 24 to 96.
constexpr double kBinsPerSemitone = 20;
std::vector<double> PitchHistogram(const fs::path& file, double from, double to) {
  std::vector<double> bins(static_cast<size_t>(72 * kBinsPerSemitone), 0);
  const std::string command = "aubiopitch -p yinfft -i '" + file.string() + "' 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return {};
  double t = 0, f = 0;
  int n = 0;
  while (std::fscanf(out, "%lf %lf", &t, &f) == 2) {
    if (t < from || t >= to || f < 40) continue;
    const double midi = 69 + 12 * std::log2(f / 440);
    const long bin = std::lround((midi - 24) * kBinsPerSemitone);
    if (bin >= 0 && bin < static_cast<long>(bins.size())) bins[static_cast<size_t>(bin)] += 1, ++n;
  }
  pclose(out);
  if (n == 0) return {};
  return bins;
}

// The shift, in semitones, that lines `heard`'s pitches up with `original`'s best (within
// +-6 semitones): 0 when the song sounds in its own key.
double PitchShiftSemitones(const std::vector<double>& original, const std::vector<double>& heard) {
  const int most = static_cast<int>(6 * kBinsPerSemitone);
  double best = -1;
  int bestShift = 0;
  for (int shift = -most; shift <= most; ++shift) {
    double sum = 0;
    for (int i = 0; i < static_cast<int>(original.size()); ++i) {
      // Smoothed by a quarter semitone either way, so a tracker's jitter lines up.
      const int j = i + shift;
      for (int k = -5; k <= 5; ++k)
        if (j + k >= 0 && j + k < static_cast<int>(heard.size()))
          sum += original[static_cast<size_t>(i)] * heard[static_cast<size_t>(j + k)] *
                 (6 - std::abs(k));
    }
    if (sum > best) best = sum, bestShift = shift;
  }
  return bestShift / kBinsPerSemitone;
}

double Nearest(const std::vector<double>& onsets, double t) {
  double best = 1e9;
  for (double o : onsets) best = std::min(best, std::abs(o - t));
  return best;
}

TEST(Practice, TheSlowedSongKeepsItsPitchTakesFourThirdsAsLongAndItsOnsetsMeetTheCorners) {
  TempDir data;
  const fs::path wav = data.path() / "practice.wav";
  const GameRun run = Practice(data.path(), "--rate 0.75 --from 8 --to 40 --laps 1 --audio-out " +
                                            wav.string());
  ASSERT_EQ(run.laps.size(), 1u);
  const json& lap = run.laps[0];
  ASSERT_EQ(lap.value("result", ""), "win");
  const std::optional<MonoSound> heard = LoadSound(wav.string());
  const std::optional<MonoSound> song = LoadSound(fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / "1.ogg");
  ASSERT_TRUE(heard && song);
  ASSERT_EQ(heard->rate, song->rate);

  const std::vector<double> taps = lap["tap_times"].get<std::vector<double>>();
  ASSERT_EQ(taps.size(), 32u);
  const double songFrom = lap["song_from"].get<double>();
  const double songAt = lap["song_at"].get<double>();
  // The lap's song, heard from its start to the last corner, and the same music as recorded.
  const double heardSeconds = taps.back() - songAt;
  const double songSeconds = heardSeconds * 0.75;

  // Pitch: the written mix against the song itself, over the same music.
  const std::vector<double> songPitches = PitchHistogram(
      fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / "1.ogg", songFrom, songFrom + songSeconds);
  const std::vector<double> heardPitches = PitchHistogram(wav, songAt, taps.back());
  ASSERT_FALSE(songPitches.empty() || heardPitches.empty())
      << "aubiopitch (aubio-tools) did not run";
  const double semitones = PitchShiftSemitones(songPitches, heardPitches);
  EXPECT_LE(std::abs(semitones), 0.25) << "the slowed song is " << semitones << " semitones off";

  // Length: each corner's onset heard against the same onset in the song; the heard ones
  // lie 1/0.75 as far apart (the slope of the one against the other).
  const std::vector<double> heardOnsets = DetectOnsets(heard->samples, heard->rate);
  const std::vector<double> songOnsets = DetectOnsets(song->samples, song->rate);
  auto onsetNear = [](const std::vector<double>& onsets, double t) {
    double best = t, gap = 1e9;
    for (double o : onsets)
      if (std::abs(o - t) < gap) gap = std::abs(o - t), best = o;
    return gap <= 0.030 ? std::optional<double>(best) : std::nullopt;
  };
  std::vector<std::pair<double, double>> pairs;  // (song, heard)
  for (double t : taps) {
    const std::optional<double> h = onsetNear(heardOnsets, t);
    const std::optional<double> o = onsetNear(songOnsets, songFrom + (t - songAt) * 0.75);
    if (h && o) pairs.emplace_back(*o, *h);
  }
  ASSERT_GE(pairs.size(), taps.size() * 3 / 4);
  double ms = 0, mh = 0;
  for (auto [o, h] : pairs) ms += o, mh += h;
  ms /= pairs.size(), mh /= pairs.size();
  double num = 0, den = 0;
  for (auto [o, h] : pairs) num += (o - ms) * (h - mh), den += (o - ms) * (o - ms);
  EXPECT_NEAR(num / den, 1 / 0.75, 0.005) << "the heard song is not 4/3 of the song's length";

  // The corners (the bot's taps, each where the ball met its corner) on the heard onsets.
  int onBeat = 0;
  std::string off;
  for (double t : taps) {
    const double gap = Nearest(heardOnsets, t);
    if (gap <= 0.020)
      ++onBeat;
    else
      off += " " + std::to_string(t) + " (" + std::to_string(gap * 1000) + " ms)";
  }
  EXPECT_GE(onBeat * 10, static_cast<int>(taps.size()) * 9) << "corners off the onsets:" << off;
}

}  // namespace
}  // namespace zb
