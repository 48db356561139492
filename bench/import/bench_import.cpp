// How long `zigbeat --import` keeps the player waiting for a four-minute song: the making
// of the level (reading the song, its beats and loudness, the taps and turns, the map), and
// the whole import with the autoplay check at every frame rate. The song is composed and
// rendered by the game's own composer at start-up (a few seconds, not measured).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "app/run_modes.h"
#include "composer.h"
#include "descriptor.h"
#include "import/player_levels.h"
#include "import/song_analysis.h"
#include "render.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A four-minute song in a folder of its own, made once.
const fs::path& FourMinuteSong() {
  static zb::test::TempDir folder("zigbeat-bench-import");
  static const fs::path song = [] {
    const fs::path file = folder.path() / "four-minutes.ogg";
    std::string error;
    auto descriptor = zb::compose::LoadDescriptor(
        (fs::path(ZIGBEAT_TEST_ASSETS) / "songs" / "5.json").string(), 5, &error);
    if (!descriptor) return fs::path();
    // The composer writes songs of one to two minutes: its two-minute song, with 32 bars
    // of its middle played over again (whole bars, so the beat runs on), makes four.
    descriptor->length = 120;
    const zb::compose::Song composed = zb::compose::Compose(*descriptor);
    auto rendered = zb::compose::RenderSong(composed, zb::compose::kDefaultSoundfont, {}, &error);
    if (!rendered) return fs::path();
    const auto at = [](double seconds) {
      return static_cast<long>(std::lround(seconds * zb::compose::kSampleRate));
    };
    const double bar = 4 * composed.beatSeconds;
    const long from = at(composed.firstDownbeat + 8 * bar),
               to = at(composed.firstDownbeat + 40 * bar);
    zb::compose::Audio audio;
    for (auto [in, out] :
         {std::pair{&rendered->left, &audio.left}, {&rendered->right, &audio.right}}) {
      out->assign(in->begin(), in->begin() + to);
      const size_t ending = in->size() - static_cast<size_t>(to);
      const size_t segment = static_cast<size_t>(to - from);
      while (static_cast<double>(out->size() + ending + segment / 2) <
             240.0 * zb::compose::kSampleRate)
        out->insert(out->end(), in->begin() + from, in->begin() + to);
      out->insert(out->end(), in->begin() + to, in->end());
    }
    zb::compose::Master(&audio, 0.85, 1.2);
    if (!zb::compose::WriteOgg(file.string(), audio, 0.4, &error)) return fs::path();
    return file;
  }();
  return song;
}

void Import(benchmark::State& state, bool checked) {
  const fs::path& song = FourMinuteSong();
  if (song.empty()) {
    state.SkipWithError("the four-minute song could not be made");
    return;
  }
  const fs::path assets = ZIGBEAT_TEST_ASSETS;
  for (auto _ : state) {
    zb::test::TempDir data("zigbeat-bench-import-data");
    zb::ImportRequest request;
    request.song = song;
    if (checked)
      request.check = [&](const fs::path& folder, const std::vector<int>& ids) {
        return zb::AutoplayWinsEverywhere(assets, folder, ids);
      };
    const zb::ImportResult result = zb::PlayerLevelStore(data.path(), assets).Import(request);
    if (!result.ok) {
      state.SkipWithError(result.error.c_str());
      break;
    }
    state.counters["taps"] = static_cast<double>(result.level.strLine.size());
  }
}

void BM_ImportMakesTheLevel(benchmark::State& state) {
  Import(state, false);
}
void BM_ImportMakesAndChecksTheLevel(benchmark::State& state) {
  Import(state, true);
}
void BM_FindBeats(benchmark::State& state) {
  std::string error;
  auto song = zb::DecodeSong(FourMinuteSong(), error);
  if (!song) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(zb::FindBeats(*song));
  state.counters["song_s"] = song->Seconds();
}

BENCHMARK(BM_FindBeats)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportMakesTheLevel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportMakesAndChecksTheLevel)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
