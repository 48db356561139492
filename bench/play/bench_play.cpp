// Whole games headless: the boot screen, the play scene's start-up and the bot playing a
// shipped level to its end screen, with the render system submitting to the null target.
// Reports the frames run per second of wall time.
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

void BM_AutoplayLevel(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  SetLogSink([](LogLevel, std::string_view) {});
  const std::filesystem::path data = TempDir();
  long frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    ResetGameRoomStatics();
    Options o;
    o.headless = true;
    o.play = level;
    o.autoplay = true;
    o.seed = 1;
    o.ads = "nofill";
    o.dataDir = data.string();
    auto host = std::make_unique<GameHost>(o, ZIGBEAT_TEST_ASSETS);
    PlayReport r = PlayHeadless(*host, level, nullptr, true, 40000, false);
    // The frames alone: the song's decode before the boot screen is not a frame.
    state.SetIterationTime(r.stepMsTotal / 1000);
    if (r.result != "win") state.SkipWithError(("level did not end in a win: " + r.result).c_str());
    frames += r.frames;
    seconds += r.stepMsTotal / 1000;
    host.reset();
  }
  state.counters["frames_per_second"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0;
  SetLogSink({});
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_AutoplayLevel)->Arg(8)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zb
