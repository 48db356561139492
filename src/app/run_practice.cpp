// --play ID --practice: a span of the level looped, one JSON line per lap.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "app/direct_play.h"
#include "app/game_host.h"
#include "app/replay_file.h"
#include "app/run_modes.h"
#include "data/game_manager.h"
#include "data/info_data_level.h"
#include "data/scene_names.h"
#include "platform/log.h"
#include "platform/sound/audio_source.h"
#include "play/auto_player.h"
#include "play/gameplay_manager.h"
#include "play/play_state.h"
#include "play/player_controller.h"

namespace zb {

namespace {
// Plays one span of a level repeatedly without a window and prints a JSON line for each finished
// lap. RunPracticeHeadless leaves the request in GAMEMANAGER::practice before it loads the boot
// scene, then steps frames while DirectPlay runs as a system of the world. After each step it
// reads the laps from the ball and the span from the running game, and PracticeLapJson joins the
// two into a line. The exit code is 0 once enough laps are printed, or, when a screenshot is
// taken, once that is saved.
std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5f", s);
  return buf;
}
}  // namespace

PracticeRequest PracticeAskedBy(const Options& options) {
  PracticeRequest asked;
  if (options.practiceFrom) asked.from = *options.practiceFrom;
  if (options.practiceTo) asked.to = *options.practiceTo;
  // The rate is a fraction and is kept as whole percent: 0.75 becomes 75. Rounding keeps a product
  // that lands just under a whole number from losing one percent.
  if (options.practiceRate)
    asked.ratePercent = static_cast<int32_t>(std::lround(*options.practiceRate * 100));
  return asked;
}

std::string PracticeLapJson(int level, const PlayState& game, const PracticeLaps::Lap& lap,
                            const PracticeLaps::Lap& best) {
  // The game must have a practice span; the caller skips frames until it does.
  const PracticeRequest& span = *game.practice;
  // Game time of each judged tap: with --audio-out, the same second of the written mix.
  std::string times;
  // Taps at 1.5 and 2 give 1.50000,2.00000, and a lap without judged taps gives an empty array.
  for (double t : lap.tapTimes) times += (times.empty() ? "" : ",") + Seconds(t);
  char rate[16];
  std::snprintf(rate, sizeof rate, "%.2f", span.ratePercent / 100.0);
  return "{\"level\":" + std::to_string(level) + ",\"practice\":true,\"lap\":" +
         std::to_string(lap.number) + ",\"rate\":" + rate + ",\"from\":" +
         std::to_string(span.from) + ",\"to\":" + std::to_string(span.to) + ",\"result\":\"" +
         (lap.won ? "win" : "die") + "\",\"perfect\":" + std::to_string(lap.perfect) +
         ",\"great\":" + std::to_string(lap.great) + ",\"good\":" + std::to_string(lap.good) +
         ",\"none\":" + std::to_string(lap.none) + ",\"taps\":" + std::to_string(lap.taps) +
         ",\"best_lap\":" + std::to_string(best.number) + ",\"song_from\":" + Seconds(lap.songFrom) +
         ",\"song_at\":" + Seconds(lap.songAt) +
         ",\"tap_times\":[" + times + "]}";
}

// Headless: the laps asked for, each printed as it ends; the run ends after the last (or
// at the frame cap, exit 1).
int RunPracticeHeadless(GameHost& host, InputSource* input) {
  const Options& options = host.options();
  const int level = *options.play;
  World& world = host.world();
  DirectPlay direct(level);
  if (DirectPlay::HasSong(world, level)) LoadAudioClip(world, "Musics/" + std::to_string(level));
  world.AddSystem(&direct);
  std::optional<AutoPlayer> bot;
  if (options.autoplay) bot.emplace(world, input);
  world.SetInputSource(bot ? &*bot : input);
  GAMEMANAGER::practice = PracticeAskedBy(options);
  // Stays a failure unless the laps are reached or a screenshot is saved, so every early break
  // exits 1.
  int code = 1;
  if (!world.LoadSceneNow(kBootScene)) LogError("the boot scene is missing");
  // The default cap grows with the laps asked for, while a given frame count covers the whole run.
  const long frames = options.frames.value_or(PlayFrameCap(options.dt) * options.practiceLaps);
  // Counts the laps written and so is also the index of the next one; kept across frames, it
  // prints no lap twice.
  size_t printed = 0;
  for (long frame = 0; frame < frames; ++frame) {
    host.StepFrameOrAd(options.dt);
    if (!direct.error().empty()) break;
    const GAMEPLAYMANAGER* gm = GAMEPLAYMANAGER::ins.get();
    if (gm && !gm->loadError().empty()) break;
    const PlayerController* ball = PlayerController::ins.get();
    const PlayState* game = PlayState::ins.get();
    if (!ball || !game || !game->practice) continue;
    const auto& laps = ball->practice.laps();
    for (; printed < laps.size(); ++printed) {
      // Inside this loop at least one lap has ended, which is why the best lap is dereferenced
      // unchecked.
      std::printf("%s\n", PracticeLapJson(level, *game, laps[printed], *ball->practice.best())
                              .c_str());
      std::fflush(stdout);
    }
    if (static_cast<int>(printed) >= options.practiceLaps) {
      code = 0;
      break;
    }
  }
  if (code != 0 && direct.error().empty() && !options.screenshot)
    LogError("practice of level " + std::to_string(level) + ": " + std::to_string(printed) +
             " of " + std::to_string(options.practiceLaps) + " laps ended in " +
             std::to_string(frames) + " frames");
  // --screenshot: the last frame, however far the laps got (the strip is the point).
  if (options.screenshot && host.renderer()) {
    // One frame beyond the loop; the save's outcome then replaces the code, even when laps fell
    // short.
    host.StepFrameOrAd(options.dt);
    code = host.renderer()->SavePng(*options.screenshot, host.KeptFiles()) ? 0 : 1;
  }
  // The system and the bot are locals, so the world must let go of both before they are destroyed.
  world.RemoveSystem(&direct);
  world.SetInputSource(nullptr);
  return code;
}

}  // namespace zb
