// A retry, as the player waits for it: from the frame in which R is pressed (ten corners
// into a game) or the end screen's replay button is clicked, to the first frame that shows
// "TAP TO START" with nothing over the level. The game runs headless from the boot screen on
// the real loading path (the level's map file, its song, every picture rasterised and drawn
// on the offscreen target), one frame of 1/60 s at a time.
//
// The time of an iteration is what a player at 60 Hz waits: each frame from the key to the
// prompt's lasts a refresh (16.7 ms), or its own work when that is longer. Counters: the
// frames of that wait and the work of those frames (wall time, ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/direct_play.h"
#include "app/game_host.h"
#include "app/game_rooms.h"
#include "data/scene_names.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "play/auto_player.h"
#include "play/gameplay_manager.h"
#include "play/play_state.h"
#include "play/player_controller.h"

namespace zb {
namespace {

constexpr double kFrame = 1.0 / 60;
constexpr double kRefreshMs = 1000.0 / 60;

std::filesystem::path TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zigbeat-bench-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// Presses R, or clicks at a point, in the next frame sampled; the bot taps on top of it.
struct RetryInput : InputSource {
  void Sample(int64_t, double, Input& input) override {
    input.ReleaseKey(Key::R);
    if (released) input.PointerUp(*released);
    released.reset();
    if (pressR) input.PressKey(Key::R);
    if (click) input.PointerDown(*click);
    released = click;
    pressR = false;
    click.reset();
  }
  bool pressR = false;
  std::optional<Vec2> click;
  std::optional<Vec2> released;  // the click lets go in the frame after its press
};

// The start prompt shows, and no loading cover lies over the level.
bool PromptShown() {
  const GAMEPLAYMANAGER* gm = GAMEPLAYMANAGER::ins.get();
  if (!gm || !gm->objTapToStart || !gm->objTapToStart->activeInHierarchy()) return false;
  const Sprite* cover = gm->bgLoadHowToPlay.get();
  return !cover || !cover->gameObject().activeInHierarchy() || cover->color.a <= 0.0f;
}

class RetryBench {
 public:
  RetryBench(int level, const std::filesystem::path& data) {
    ResetGameRoomStatics();
    Options o;
    o.headless = true;
    o.play = level;
    o.seed = 1;
    o.noAds = true;
    o.memoryStore = true;
    o.dataDir = data.string();
    o.screenshot = (data / "unsaved.png").string();  // draws on the offscreen target
    o.dt = kFrame;
    host_ = std::make_unique<GameHost>(o, ZIGBEAT_TEST_ASSETS);
    direct_ = std::make_unique<DirectPlay>(level);
    direct_->Preload(host_->world());
    host_->world().AddSystem(direct_.get());
    bot_ = std::make_unique<AutoPlayer>(host_->world(), &input_);
    host_->world().SetInputSource(bot_.get());
    host_->world().LoadSceneNow(kBootScene);
  }
  ~RetryBench() {
    host_->world().SetInputSource(nullptr);
    host_->world().RemoveSystem(direct_.get());
  }

  bool RunUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) host_->StepFrameOrAd(kFrame);
    return done();
  }
  // Runs until the ball of a started game has consumed `taps` taps.
  bool PlayTo(int taps) {
    return RunUntil(
        [&] {
          const PlayerController* ball = PlayerController::ins.get();
          return ball && ball->countTap() >= taps;
        },
        60 * 60);
  }
  // Lets the ball run on untapped until the end screen shows.
  bool LoseToEndScreen() {
    host_->world().SetInputSource(&input_);
    const bool shown = RunUntil(
        [] {
          const GAMEPLAYMANAGER* gm = GAMEPLAYMANAGER::ins.get();
          return gm && gm->endGameShown();
        },
        60 * 60);
    host_->world().SetInputSource(bot_.get());
    // The end screen's entrance is over.
    for (int i = 0; i < 60; ++i) host_->StepFrameOrAd(kFrame);
    return shown;
  }

  struct Wait {
    double playerMs = 0;  // each frame a refresh or its work, whichever is longer
    double workMs = 0;
    int frames = 0;
    bool shown = false;
  };
  // Presses R (or clicks `at`) in the next frame and steps until the prompt's first frame.
  Wait Retry(std::optional<Vec2> at) {
    Wait w;
    if (at)
      input_.click = at;
    else
      input_.pressR = true;
    using Clock = std::chrono::steady_clock;
    const Ref<GAMEPLAYMANAGER> before = GAMEPLAYMANAGER::ins;
    for (int i = 0; i < 60 * 10; ++i) {
      const auto start = Clock::now();
      host_->StepFrameOrAd(kFrame);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      w.workMs += ms;
      w.playerMs += std::max(ms, kRefreshMs);
      w.frames += 1;
      // The prompt of the new game, not the old one's (a retry at the start prompt).
      if (GAMEPLAYMANAGER::ins.get() != before.get() && PromptShown()) {
        w.shown = true;
        break;
      }
    }
    return w;
  }
  // Where the end screen's replay button is, in design units.
  std::optional<Vec2> ReplayButton() {
    const GameObject* o = host_->world().Find("ButtonReplay");
    if (!o) return std::nullopt;
    return Vec2{o->position().x, o->position().y};
  }

 private:
  std::unique_ptr<GameHost> host_;
  std::unique_ptr<DirectPlay> direct_;
  RetryInput input_;
  std::unique_ptr<AutoPlayer> bot_;
};

void Report(benchmark::State& state, const std::vector<RetryBench::Wait>& waits) {
  double frames = 0, work = 0;
  for (const auto& w : waits) {
    frames += w.frames;
    work += w.workMs;
  }
  const double n = waits.empty() ? 1 : static_cast<double>(waits.size());
  state.counters["frames"] = frames / n;
  state.counters["work_ms"] = work / n;
}

// R ten corners into a game of level L.
void BM_RetryKey(benchmark::State& state) {
  SetLogSink([](LogLevel, std::string_view) {});
  const std::filesystem::path data = TempDir();
  {
    RetryBench bench(static_cast<int>(state.range(0)), data);
    std::vector<RetryBench::Wait> waits;
    for (auto _ : state) {
      if (!bench.PlayTo(10)) {
        state.SkipWithError("the game did not reach its tenth tap");
        break;
      }
      const RetryBench::Wait w = bench.Retry(std::nullopt);
      if (!w.shown) {
        state.SkipWithError("no start prompt after R");
        break;
      }
      state.SetIterationTime(w.playerMs / 1000);
      waits.push_back(w);
    }
    Report(state, waits);
  }
  SetLogSink({});
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_RetryKey)
    ->ArgName("level")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The end screen's replay button, after a game lost at its fifth corner.
void BM_RetryEndScreen(benchmark::State& state) {
  SetLogSink([](LogLevel, std::string_view) {});
  const std::filesystem::path data = TempDir();
  {
    RetryBench bench(static_cast<int>(state.range(0)), data);
    std::vector<RetryBench::Wait> waits;
    for (auto _ : state) {
      if (!bench.PlayTo(5) || !bench.LoseToEndScreen()) {
        state.SkipWithError("no end screen");
        break;
      }
      const std::optional<Vec2> button = bench.ReplayButton();
      const RetryBench::Wait w = button ? bench.Retry(button) : RetryBench::Wait{};
      if (!w.shown) {
        state.SkipWithError("no start prompt after the replay button");
        break;
      }
      state.SetIterationTime(w.playerMs / 1000);
      waits.push_back(w);
    }
    Report(state, waits);
  }
  SetLogSink({});
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_RetryEndScreen)
    ->ArgName("level")
    ->Arg(8)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zb
