#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/direct_play.h"
#include "app/play_report.h"
#include "app/run_modes.h"
#include "data/scene_names.h"
#include "platform/collider.h"
#include "platform/log.h"
#include "platform/sound/audio_source.h"
#include "play/auto_player.h"
#include "play/gameplay_manager.h"
#include "play/player_controller.h"
#include "track/map_manager.h"

namespace zb {
namespace {

// A headless run with no end in sight stops here (about eleven minutes of game time).
constexpr long kPlayFrameCap = 40000;

std::string Ms(double ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", ms);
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
double TrackMargin(Vec3 ball) {
  double best = -1e9;
  for (GameObject* folder :
       {GAMEPLAYMANAGER::FolderLine.get(), GAMEPLAYMANAGER::FolderConner.get()}) {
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

}  // namespace

std::string PlayReport::Json() const {
  return "{\"level\":" + std::to_string(level) + ",\"result\":\"" + result +
         "\",\"stars\":" + std::to_string(stars) + ",\"perfect\":" + std::to_string(perfect) +
         ",\"great\":" + std::to_string(great) + ",\"good\":" + std::to_string(good) +
         ",\"none\":" + std::to_string(none) + ",\"percent\":" + std::to_string(percent) +
         ",\"diamonds\":" + std::to_string(diamonds) + ",\"taps\":" + std::to_string(taps) +
         ",\"frames\":" + std::to_string(frames) + ",\"frame_ms_max\":" + Ms(frameMsMax) +
         ",\"load_ms_max\":" + Ms(loadMsMax) + "}";
}

PlayReport PlayHeadless(GameHost& host, int level, InputSource* input, bool autoplay,
                        long maxFrames, bool edges) {
  PlayReport report;
  report.level = level;
  World& world = host.world();
  DirectPlay direct(level);
  // The song is decoded before the boot screen starts, as the menu has it long before a
  // level starts; the boot screen's frames are too short to hide the decode headless.
  LoadAudioClip(world, "Musics/" + std::to_string(level));
  world.AddSystem(&direct);
  std::optional<AutoPlayer> bot;
  if (autoplay) bot.emplace(world, input);
  world.SetInputSource(bot ? &*bot : input);
  if (!world.LoadSceneNow(kBootScene)) {
    report.error = "the boot scene is missing";
  }

  bool loading = false, loaded = false;
  double narrowest = 1e9;
  using Clock = std::chrono::steady_clock;
  for (long frame = 0; report.error.empty() && frame < maxFrames; ++frame) {
    if (input && input->QuitRequested()) break;
    const auto start = Clock::now();
    host.StepFrameOrAd(host.options().dt);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    report.frames = frame + 1;
    report.stepMsTotal += ms;
    if (!direct.error().empty()) {
      report.error = direct.error();
      break;
    }
    GAMEPLAYMANAGER* gm = GAMEPLAYMANAGER::ins.get();
    PlayerController* ball = PlayerController::ins.get();
    if (!direct.opened() || !gm || !ball) continue;
    if (!gm->loadError().empty()) {
      report.error = gm->loadError();
      break;
    }
    // The frame that built the scene counts as loading, up to the one that starts the game.
    if (!loaded) {
      loading = true;
      report.loadMsMax = std::max(report.loadMsMax, ms);
      if (GAMEPLAYMANAGER::isStartGame) loaded = true;
      continue;
    }
    if (ball->countTap > 0) report.frameMsMax = std::max(report.frameMsMax, ms);
    if (edges && PlayerController::isRunNow && ball->fScaleJump < 1.001f)
      narrowest = std::min(narrowest, TrackMargin(ball->gameObject().position()));
    if (PlayerController::isDie && report.dieTap < 0) report.dieTap = ball->countTap;
    if (gm->endGameShown()) break;
  }
  (void)loading;
  world.RemoveSystem(&direct);
  world.SetInputSource(nullptr);

  if (const PlayerController* ball = PlayerController::ins.get()) {
    const MapManager* m2 = GAMEPLAYMANAGER::M2.get();
    const int nodes = m2 ? m2->numNodeAll : 0;
    report.result = PlayerController::isWin   ? "win"
                    : PlayerController::isDie ? "die"
                                              : "unfinished";
    if (GAMEPLAYMANAGER* gm = GAMEPLAYMANAGER::ins.get(); gm && !gm->endGameShown())
      report.result = "unfinished";
    report.stars = GAMEPLAYMANAGER::iStar;
    report.perfect = PlayerController::xPer;
    report.great = PlayerController::xGre;
    report.good = ball->xGoo;
    const int judged = std::max(0, std::min(ball->countTap, nodes) - 1);
    report.none = std::max(0, judged - report.perfect - report.great - report.good);
    report.percent = GAMEPLAYMANAGER::PerfectPercent(report.perfect, nodes);
    report.diamonds = GAMEPLAYMANAGER::DiamondsWon(report.perfect, report.great);
    report.taps = ball->countTap;
  }
  report.narrowest = narrowest < 1e8 ? narrowest : 0;
  return report;
}

int RunPlay(GameHost& host) {
  const Options& options = host.options();
  const int level = *options.play;
  if (!options.headless) {
    DirectPlay direct(level);
    direct.Preload(host.world());
    host.world().AddSystem(&direct);
    int code = RunWindowed(host, kBootScene, options.autoplay);
    host.world().RemoveSystem(&direct);
    return code;
  }
  std::optional<ScriptedInput> script;
  if (options.script) {
    std::string error;
    script = ScriptedInput::FromFile(*options.script, error);
    if (!script) {
      LogError(error);
      return 1;
    }
  }
  RenderSystem* render = host.renderSystem();
  const bool shot = options.screenshot && host.renderer();
  const long frames = options.frames.value_or(kPlayFrameCap);
  // A screenshot run draws (in software) only the frame it saves.
  if (shot && render) render->SetEnabled(false);
  PlayReport report;
  if (shot && render) {
    report =
        PlayHeadless(host, level, script ? &*script : nullptr, options.autoplay, frames - 1, false);
    render->SetEnabled(true);
    host.StepFrameOrAd(options.dt);
    report.frames += 1;
    if (!host.renderer()->SavePng(*options.screenshot)) return 1;
  } else {
    report =
        PlayHeadless(host, level, script ? &*script : nullptr, options.autoplay, frames, false);
  }
  if (!report.error.empty()) {
    LogError(report.error);
    return 1;
  }
  std::printf("%s\n", report.Json().c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace zb
