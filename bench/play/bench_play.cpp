// Whole games headless: the boot screen, the play scene's start-up and the bot playing a
// shipped level to its end screen, with the render system submitting to the null target.
// BM_AutoplayLevel reports the frames run per second of wall time at 60 frames a second;
// BM_LevelFrame the cost of one frame of a level at a display's rate (240 and 1,000 a
// second): a frame's work should not grow with the rate, nor with the track's length.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "platform/log.h"

namespace zb {
namespace {

std::filesystem::path TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zigbeat-bench-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// One game of `level` played by the bot headless at `dt` seconds a frame.
PlayReport PlayLevel(int level, double dt, const std::filesystem::path& data, long maxFrames) {
  ResetGameRoomStatics();
  Options o;
  o.headless = true;
  o.play = level;
  o.autoplay = true;
  o.seed = 1;
  o.ads = "nofill";
  o.dataDir = data.string();
  o.dt = dt;
  auto host = std::make_unique<GameHost>(o, ZIGBEAT_TEST_ASSETS);
  return PlayHeadless(*host, level, nullptr, true, maxFrames, false);
}

void BM_AutoplayLevel(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  SetLogSink([](LogLevel, std::string_view) {});
  const std::filesystem::path data = TempDir();
  long frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    PlayReport r = PlayLevel(level, 1.0 / 60, data, 40000);
    // The frames alone: the song's decode before the boot screen is not a frame.
    state.SetIterationTime(r.stepMsTotal / 1000);
    if (r.result != "win") state.SkipWithError(("level did not end in a win: " + r.result).c_str());
    frames += r.frames;
    seconds += r.stepMsTotal / 1000;
  }
  state.counters["frames_per_second"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0;
  SetLogSink({});
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_AutoplayLevel)->Arg(8)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A whole game of a level at `hz` frames a second; the time is that of one frame on
// average, the boot screen's and the start-up's few among the play's many.
void BM_LevelFrame(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const int hz = static_cast<int>(state.range(1));
  SetLogSink([](LogLevel, std::string_view) {});
  const std::filesystem::path data = TempDir();
  for (auto _ : state) {
    PlayReport r = PlayLevel(level, 1.0 / hz, data, 2'000'000);
    if (r.result != "win") state.SkipWithError(("level did not end in a win: " + r.result).c_str());
    state.SetIterationTime(r.frames > 0 ? r.stepMsTotal / 1000 / static_cast<double>(r.frames) : 0);
    state.counters["frames"] = static_cast<double>(r.frames);
  }
  SetLogSink({});
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_LevelFrame)
    ->ArgNames({"level", "hz"})
    ->Args({8, 240})
    ->Args({8, 1000})
    ->Args({1, 240})
    ->Args({1, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zb
