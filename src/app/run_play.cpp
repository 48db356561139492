#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/best_run.h"
#include "app/direct_play.h"
#include "app/frame_gaps.h"
#include "app/frame_stepper.h"
#include "app/play_recorder.h"
#include "app/play_report.h"

#include "data/comfort.h"
#include "app/replay_file.h"
#include "app/run_modes.h"
#include "data/game_manager.h"
#include "data/scene_names.h"
#include "platform/collider.h"
#include "platform/log.h"
#include "platform/sound/audio_source.h"
#include "platform/store/progress_store.h"
#include "play/auto_player.h"
#include "play/gameplay_manager.h"
#include "play/play_state.h"
#include "play/player_controller.h"
#include "track/map_manager.h"

namespace zb {
namespace {

std::string Ms(double ms) {
  char buf[32];
  // Two decimals; a value that rounds to nothing is 0.00, never -0.00.
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(ms) < 0.005 ? 0.0 : ms);
  return buf;
}

// How far the point lies inside the box collider, in world units (negative: outside).
double InsideMargin(const BoxCollider& box, Vec3 point) {
  const GameObject& o = box.gameObject();
  const Vec3 local = o.InverseTransformPoint(point);
  const Vec3 scale = o.lossyScale();
  const double mx = (box.size.x / 2 - std::fabs(local.x - box.offset.x)) * std::fabs(scale.x);
  const double my = (box.size.y / 2 - std::fabs(local.y - box.offset.y)) * std::fabs(scale.y);
  return std::min(mx, my);
}

// The deepest the ball sits inside any active "line" piece of the map.
double TrackMargin(const PlayState& game, Vec3 ball) {
  double best = -1e9;
  for (GameObject* folder : {game.FolderLine.get(), game.FolderConner.get()}) {
    if (!folder) continue;
    for (int i = 0; i < folder->childCount(); ++i) {
      GameObject* piece = folder->GetChild(i);
      if (!piece->activeInHierarchy() ||
          !(piece->CompareTag("line") || piece->CompareTag("lineout")))
        continue;
      if (const auto* box = piece->GetComponent<BoxCollider>())
        best = std::max(best, InsideMargin(*box, ball));
    }
  }
  return best;
}

// In a window: one JSON line per game when its end screen shows. Its two times are the
// longest intervals between frames (vsync included) while loading and from the first tap on;
// the time an ad was shown is not a frame of the game's and is left out.
class WindowReport : public FrameSystem {
 public:
  explicit WindowReport(int level) : level_(level) {}
  // The first game is a recorded one, whose recorder prints its line.
  void SetSkipFirstGame(bool skip) { skipFirst_ = skip; }
  FrameGaps& gaps() { return gaps_; }
  // The frame just stepped: the game's own work, from its start to its present call (the
  // whole step when nothing was presented), and, when it presented, how long the present
  // took and the time since the previous present, in ms (0: none). Counted from the play
  // scene's first frame to its end screen, loading included.
  void FrameWorked(double workMs, double presentMs, double sincePresentMs) {
    if (!game_ || printed_) return;
    report_.workMsMax = std::max(report_.workMsMax, workMs);
    if (slowFrameMs_ > 0 && (workMs > slowFrameMs_ || sincePresentMs > kRefreshMs))
      LogInfo("frame " + std::to_string(report_.frames) + (loading_ ? " (loading)" : " (play)") +
              ": own work " + Ms(workMs) + " ms, present " + Ms(presentMs) +
              " ms, since the last present " + Ms(sincePresentMs) + " ms");
  }
  void Render(World&) override {
    const double ms = gaps_.Frame(std::chrono::steady_clock::now());
    // The game of the play scene on show (a replay's is a new one).
    const PlayState* game = PlayState::ins.get();
    if (!game) return;
    if (game != game_.get()) {
      game_ = game;
      report_ = PlayReport();
      report_.level = level_;
      printed_ = skipFirst_ && games_ == 0;
      ++games_;
    }
    if (printed_) return;
    report_.frames += 1;
    loading_ = !game->isStartGame && game->countTap == 0;
    if (loading_)
      report_.loadMsMax = std::max(report_.loadMsMax, ms);
    else if (game->countTap > 0)
      report_.frameMsMax = std::max(report_.frameMsMax, ms);
    if (!game->endGameShown) return;
    FillPlayResult(report_, *game);
    std::printf("%s\n", report_.Json().c_str());
    std::fflush(stdout);
    printed_ = true;
  }

 private:
  int level_;
  Ref<const PlayState> game_;
  PlayReport report_;
  bool printed_ = false;
  bool skipFirst_ = false;
  bool loading_ = true;  // the frame last rendered came before the ball may start
  int games_ = 0;
  FrameGaps gaps_;
  // ZIGBEAT_SLOW_FRAME_MS: frames whose own work takes longer, or whose present came more
  // than a 60 Hz refresh (and a little) after the previous one, are logged, one line each.
  static constexpr double kRefreshMs = 20;
  double slowFrameMs_ = [] {
    const char* v = std::getenv("ZIGBEAT_SLOW_FRAME_MS");
    return v ? std::atof(v) : 0.0;
  }();
};

// Steps the frames as `inner` does (the plain step when null) and tells `gaps` whenever an
// ad is on screen before or after a step: the game's own frames do not run while it stops
// the game's time, so the report cannot see it for itself.
// It also tells `watch` how long the game's own work took in each frame.
class AdNoticingStepper : public FrameStepper {
 public:
  AdNoticingStepper(FrameStepper* inner, WindowReport& watch) : inner_(inner), watch_(watch) {}
  InputSource* Wrap(InputSource* input) override { return inner_ ? inner_->Wrap(input) : input; }
  void Step(GameHost& host, double dt) override {
    using Clock = std::chrono::steady_clock;
    if (host.adNetwork().IsShowing()) watch_.gaps().AdShown();
    const Clock::time_point start = Clock::now();
    if (inner_)
      inner_->Step(host, dt);
    else
      host.StepFrameOrAd(dt);
    Clock::time_point worked = Clock::now();
    double presentMs = 0, sincePresentMs = 0;
    if (const gfx::Renderer* renderer = host.renderer(); renderer && renderer->stats().presented) {
      const gfx::PresentTiming present = renderer->lastPresent();
      if (present.returned >= start) {
        worked = present.returned - present.took;
        presentMs = std::chrono::duration<double, std::milli>(present.took).count();
        if (lastPresent_ != Clock::time_point{})
          sincePresentMs =
              std::chrono::duration<double, std::milli>(present.returned - lastPresent_).count();
        lastPresent_ = present.returned;
      }
    }
    if (host.adNetwork().IsShowing()) {
      watch_.gaps().AdShown();
      lastPresent_ = {};
    } else {
      watch_.FrameWorked(std::chrono::duration<double, std::milli>(worked - start).count(),
                         presentMs, sincePresentMs);
    }
  }

 private:
  FrameStepper* inner_;
  WindowReport& watch_;
  std::chrono::steady_clock::time_point lastPresent_;
};

// A game whose result the store could not keep did not end well, whatever its line says:
// one line, and the run exits 1.
bool ResultSaved(GameHost& host) {
  const ProgressStore* store = host.world().services().store;
  if (!store || !store->HasUnsavedWrites()) return true;
  LogError("the game's result could not be saved (progress store " + store->Describe() + ")");
  return false;
}

}  // namespace

std::string PlayReport::Json(bool times) const {
  std::string timing =
      times ? ",\"frame_ms_max\":" + Ms(frameMsMax) + ",\"load_ms_max\":" + Ms(loadMsMax) : "";
  if (times && workMsMax > 0) timing += ",\"work_ms_max\":" + Ms(workMsMax);
  return "{\"level\":" + std::to_string(level) + ",\"result\":\"" + result +
         "\",\"stars\":" + std::to_string(stars) + ",\"perfect\":" + std::to_string(perfect) +
         ",\"great\":" + std::to_string(great) + ",\"good\":" + std::to_string(good) +
         ",\"none\":" + std::to_string(none) + ",\"percent\":" + std::to_string(percent) +
         ",\"diamonds\":" + std::to_string(diamonds) + ",\"taps\":" + std::to_string(taps) +
         (steadyLine ? ",\"steady_line\":true" : "") + ",\"frames\":" + std::to_string(frames) +
         timing + ",\"accuracy\":" + Ms(accuracy) + ",\"mean_error_ms\":" + Ms(meanErrorMs) +
         ",\"sd_error_ms\":" + Ms(sdErrorMs) + "}";
}

// The line without its "frames" field.
static std::string FramesLeftOut(const std::string& line) {
  const std::string field = ",\"frames\":";
  const size_t at = line.find(field);
  if (at == std::string::npos) return line;
  const size_t end = line.find_first_not_of("0123456789", at + field.size());
  return line.substr(0, at) + (end == std::string::npos ? "" : line.substr(end));
}

bool SameGameLine(const std::string& recorded, const std::string& replayed, bool framesAside) {
  if (framesAside) return SameGameLine(FramesLeftOut(recorded), FramesLeftOut(replayed));
  if (recorded == replayed) return true;
  const std::string figures = ",\"accuracy\":";
  if (recorded.find(figures) != std::string::npos) return false;
  const size_t at = replayed.rfind(figures);
  return at != std::string::npos && replayed.substr(0, at) + "}" == recorded;
}

bool PlayEnded() {
  const PlayState* game = PlayState::ins.get();
  return game && game->endGameShown;
}

void FillPlayResult(PlayReport& report, const PlayState& game) {
  const MapManager* m2 = game.M2.get();
  const int nodes = m2 ? m2->numNodeAll : 0;
  report.result = !game.endGameShown ? "unfinished"
                  : game.isWin       ? "win"
                  : game.isDie       ? "die"
                                     : "unfinished";
  report.stars = game.iStar;
  report.perfect = game.xPer;
  report.great = game.xGre;
  report.good = game.xGoo;
  const int judged = std::max(0, std::min(game.countTap, nodes) - 1);
  report.none = std::max(0, judged - report.perfect - report.great - report.good);
  report.percent = PlayState::PerfectPercent(report.perfect, nodes);
  report.diamonds = PlayState::DiamondsWon(report.perfect, report.great);
  report.taps = game.countTap;
  report.accuracy = game.accuracy.Accuracy();
  report.meanErrorMs = game.accuracy.MeanErrorMs();
  report.sdErrorMs = game.accuracy.SdErrorMs();
  report.steadyLine = Comfort::SteadyLine(game.world());
}

void FillPlayResult(PlayReport& report) {
  if (const PlayState* game = PlayState::ins.get()) FillPlayResult(report, *game);
}

PlayReport PlayHeadless(GameHost& host, int level, InputSource* input, bool autoplay,
                        long maxFrames, bool edges, FrameStepper* stepper) {
  FrameStepper plain;
  if (!stepper) stepper = &plain;
  PlayReport report;
  report.level = level;
  World& world = host.world();
  DirectPlay direct(level);
  // The song is decoded before the boot screen starts, as the menu has it long before a
  // level starts; the boot screen's frames are too short to hide the decode headless.
  if (DirectPlay::HasSong(world, level)) LoadAudioClip(world, "Musics/" + std::to_string(level));
  world.AddSystem(&direct);
  std::optional<AutoPlayer> bot;
  if (autoplay) bot.emplace(world, input);
  // A recording sits in front of the bot, so that its taps are written down too.
  InputSource* source = stepper->Wrap(bot ? &*bot : input);
  world.SetInputSource(source);
  if (!world.LoadSceneNow(kBootScene)) {
    report.error = "the boot scene is missing";
    LogError(report.error);
  }

  bool loaded = false;
  double narrowest = 1e9;
  using Clock = std::chrono::steady_clock;
  for (long frame = 0; report.error.empty() && frame < maxFrames; ++frame) {
    if (source && source->QuitRequested()) break;
    // A frame that only shows an ad card (the game's time stopped) is not the game's frame.
    const bool adFrame = host.adNetwork().GameTimeStopped();
    const auto start = Clock::now();
    stepper->Step(host, host.options().dt);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    report.frames = frame + 1;
    report.stepMsTotal += ms;
    if (!direct.error().empty()) {
      report.error = direct.error();
      break;
    }
    // The play scene on show: its manager (a load error), its game and its ball (edges).
    const GAMEPLAYMANAGER* gm = GAMEPLAYMANAGER::ins.get();
    const PlayState* game = PlayState::ins.get();
    const PlayerController* ball = PlayerController::ins.get();
    if (!direct.opened() || !gm || !ball || !game) continue;
    if (!gm->loadError().empty()) {
      report.error = gm->loadError();
      break;
    }
    // The frame that built the scene counts as loading, up to the one that starts the game.
    if (!loaded) {
      report.loadMsMax = std::max(report.loadMsMax, ms);
      if (game->isStartGame) loaded = true;
      continue;
    }
    if (game->countTap > 0 && !adFrame) report.frameMsMax = std::max(report.frameMsMax, ms);
    if (edges && game->isRunNow && ball->motion.fScaleJump < 1.001f)
      narrowest = std::min(narrowest, TrackMargin(*game, ball->gameObject().position()));
    if (game->isDie && report.dieTap < 0) report.dieTap = game->countTap;
    if (game->endGameShown) break;
  }
  world.RemoveSystem(&direct);
  world.SetInputSource(nullptr);

  FillPlayResult(report);
  report.narrowest = narrowest < 1e8 ? narrowest : 0;
  return report;
}

int RunPlay(GameHost& host) {
  const Options& options = host.options();
  const int level = *options.play;
  // Made before the first frame: the header takes the store as the boot screen finds it.
  std::optional<PlayRecorder> recorder;
  if (options.record) {
    recorder.emplace(host, *options.record, !options.headless);
    if (!recorder->ok()) return 1;
  }
  // Every game played is looked at for its level's best.
  BestGameKeeper keeper(host);
  if (options.practice) GAMEMANAGER::practice = PracticeAskedBy(options);
  if (!options.headless) {
    DirectPlay direct(level, options.repeat);
    WindowReport watch(level);
    direct.Preload(host.world());
    host.world().AddSystem(&direct);
    // A recorded game prints the line its replay gives (without the timings) instead.
    if (recorder) recorder->SetPrintLine(true);
    watch.SetSkipFirstGame(recorder.has_value());
    host.world().AddSystem(&watch);
    AdNoticingStepper stepper(recorder ? &*recorder : nullptr, watch);
    int code = RunWindowed(host, kBootScene, options.autoplay, &stepper);
    host.world().RemoveSystem(&watch);
    host.world().RemoveSystem(&direct);
    // A window closed before the end screen: the replay ends where the game was left.
    if (recorder) {
      recorder->Finish();
      if (!recorder->ok()) code = 1;
    }
    if (!ResultSaved(host)) code = 1;
    return code;
  }
  std::optional<ScriptedInput> script;
  if (!ReadScriptOption(options, script)) return 1;
  if (options.practice) return RunPracticeHeadless(host, script ? &*script : nullptr);
  RenderSystem* render = host.renderSystem();
  const bool shot = options.screenshot && host.renderer();
  const long frames = options.frames.value_or(PlayFrameCap(options.dt));
  // A screenshot run draws (in software) only the frame it saves.
  if (shot && render) render->SetEnabled(false);
  PlayReport report;
  if (shot && render) {
    report =
        PlayHeadless(host, level, script ? &*script : nullptr, options.autoplay, frames - 1, false);
    render->SetEnabled(true);
    host.StepFrameOrAd(options.dt);
    report.frames += 1;
    if (!host.renderer()->SavePng(*options.screenshot, host.KeptFiles())) return 1;
  } else {
    report = PlayHeadless(host, level, script ? &*script : nullptr, options.autoplay, frames, false,
                          recorder ? &*recorder : nullptr);
  }
  keeper.Check();  // the run stops at the frame of the end screen
  if (recorder) {
    recorder->Finish();
    if (!recorder->ok()) return 1;
  }
  if (!report.error.empty()) return 1;  // its one line is in the log already
  std::printf("%s\n", report.Json(/*times=*/!recorder).c_str());
  std::fflush(stdout);
  return ResultSaved(host) ? 0 : 1;
}

}  // namespace zb
