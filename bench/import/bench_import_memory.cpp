// How much memory the import takes for the largest song it reads: a 19-minute eight-channel
// 192 kHz WAV of a steady beat (3.5 GB, written to a temp folder at start-up and removed at
// the end; not measured). Each run imports it in a child process of its own, whose peak
// resident set size (ru_maxrss) is the figure: the analysis alone (reading the song, its
// beats, onsets and loudness, the taps), and the whole import without the autoplay check.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "import/level_plan.h"
#include "import/player_levels.h"
#include "import/song_analysis.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 192000;
constexpr int kChannels = 8;
constexpr double kSeconds = 19 * 60;

zb::test::TempDir& Folder() {
  static zb::test::TempDir folder("zigbeat-bench-import-memory");
  return folder;
}

// The song, made once: a bar of two beats at 120 bpm, a low thump on each beat and a bright
// tick between them, louder on some channels than on others, played over and over.
const fs::path& LargestSong() {
  static const fs::path song = [] {
    const fs::path file = Folder().path() / "nineteen-minutes-8ch-192k.wav";
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!sf) return fs::path();
    const long bar = kRate;  // two beats of 0.5 s
    std::vector<short> frames(static_cast<size_t>(bar * kChannels));
    for (long f = 0; f < bar; ++f) {
      const double inBeat = static_cast<double>(f % (bar / 2)) / kRate;
      const double thump = 0.5 * std::exp(-inBeat / 0.04) * std::sin(2 * M_PI * 80 * inBeat);
      const double tickAt = inBeat - 0.25;
      const double tick =
          tickAt < 0 ? 0 : 0.2 * std::exp(-tickAt / 0.01) * std::sin(2 * M_PI * 3000 * tickAt);
      for (int c = 0; c < kChannels; ++c) {
        const double v = (1.0 - 0.08 * c) * thump + (0.3 + 0.1 * c) * tick;
        frames[static_cast<size_t>(f * kChannels + c)] = static_cast<short>(std::lround(v * 32767));
      }
    }
    for (long written = 0; written < static_cast<long>(kSeconds * kRate); written += bar)
      if (sf_writef_short(sf, frames.data(), bar) != bar) {
        sf_close(sf);
        return fs::path();
      }
    sf_close(sf);
    return file;
  }();
  return song;
}

// Runs `work` in a child process; its peak resident set size in MB, or a negative number
// when the work failed.
double ChildPeakMegabytes(const std::function<bool()>& work) {
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  if (pid < 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024;  // ru_maxrss is in KB
}

void PeakMemory(benchmark::State& state, const std::function<bool()>& work) {
  if (LargestSong().empty()) {
    state.SkipWithError("the 19-minute song could not be written");
    return;
  }
  for (auto _ : state) {
    const double peak = ChildPeakMegabytes(work);
    if (peak < 0) {
      state.SkipWithError("the import of the 19-minute song failed");
      break;
    }
    state.counters["peak_rss_MB"] = peak;
  }
  state.counters["song_GB"] = static_cast<double>(fs::file_size(LargestSong())) / 1e9;
}

void BM_AnalysisPeakMemory(benchmark::State& state) {
  PeakMemory(state, [] {
    std::string error;
    const auto song = zb::DecodeSong(LargestSong(), error);
    if (!song || !zb::IntegratedLoudness(*song)) return false;
    const zb::SongBeats beats = zb::FindBeats(*song);
    if (!zb::BeatProblem(beats).empty()) return false;
    return zb::PlanImportedLevel(beats, *song, zb::ImportDifficulty::kNormal, error).has_value();
  });
}

void BM_ImportPeakMemory(benchmark::State& state) {
  PeakMemory(state, [] {
    zb::test::TempDir data("zigbeat-bench-import-memory-data");
    zb::ImportRequest request;
    request.song = LargestSong();
    return zb::PlayerLevelStore(data.path(), ZIGBEAT_TEST_ASSETS).Import(request).ok;
  });
}

// Once each: a run reads 3.5 GB.
BENCHMARK(BM_AnalysisPeakMemory)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime();
BENCHMARK(BM_ImportPeakMemory)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime();

}  // namespace
