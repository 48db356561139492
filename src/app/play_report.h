#pragma once
// One level played headless from the boot screen (--play ID, --check-map), measured.
#include <string>

#include "app/game_host.h"

namespace zb {

class PlayState;

struct PlayReport {
  int level = 0;
  std::string result = "unfinished";  // "win", "die" or "unfinished"
  int stars = 0, perfect = 0, great = 0, good = 0, none = 0, percent = 0, diamonds = 0;
  int taps = 0;            // taps consumed, the start tap included
  // How the taps went (play/run_accuracy.h): accuracy in percent over the corners reached,
  // and the mean and spread of the tap errors in ms of song time (negative: early).
  double accuracy = 0, meanErrorMs = 0, sdErrorMs = 0;
  long frames = 0;         // frames run in all, from the boot screen
  double frameMsMax = 0;   // longest frame from the first tap to the end screen, ms (an ad
                           // shown meanwhile is no frame of the game's and is left out)
  double loadMsMax = 0;    // longest frame of the play scene's start-up, ms
  double stepMsTotal = 0;  // all frames together, ms
  double workMsMax = 0;    // in a window: the longest own work of a frame of the play scene,
                           // from its start to its present call, loading included, ms
  bool steadyLine = false;  // the run had the steady line: "steady_line":true in the line
  std::string error;       // one line when the level could not be played
  // --check-map: the narrowest distance from the ball's centre to the edge of the track
  // pieces it ran on (world units, jumps excluded), and the tap at which it died.
  double narrowest = 0;
  int dieTap = -1;

  // {"level":1,"result":"win",...,"frames":4111,"frame_ms_max":5.23,"load_ms_max":24.60,
  //  "accuracy":97.92,"mean_error_ms":-3.10,"sd_error_ms":8.42}: the figures of the taps come
  // last, so that readers of the older line find every field where it was.
  // Without `times` the two last fields are left out: they measure the machine, not the
  // game, and a recorded run and its replay must give the same line.
  std::string Json(bool times = true) const;
};

class FrameStepper;

// Whether a replay's `replayed` line is the `recorded` one. A game recorded before the line
// gained its figures of the taps (accuracy, mean_error_ms, sd_error_ms) is the same game when
// the rest of the line is the same. `framesAside`: the two ran frames of their own (a game
// kept on its run's clock), and the lines may differ in "frames".
bool SameGameLine(const std::string& recorded, const std::string& replayed,
                  bool framesAside = false);

// The end screen of the play scene's game has shown.
bool PlayEnded();

// Fills the game's side of `report` (result, stars, verdicts, percent, diamonds, taps) from
// `game` as it stands; "unfinished" while its end screen has not shown.
void FillPlayResult(PlayReport& report, const PlayState& game);
// The same for the game of the play scene last built; nothing when there is none.
void FillPlayResult(PlayReport& report);

// Plays the level chosen in the host's options (--play) from the boot screen until the end
// screen shows or `maxFrames` have run. `input` is the scripted input (may be null); with
// `autoplay` the bot taps. `edges` measures `narrowest`. With a `stepper` (a recording or a
// replay) the frames are stepped through it and the world samples the source it wraps.
PlayReport PlayHeadless(GameHost& host, int level, InputSource* input, bool autoplay,
                        long maxFrames, bool edges, FrameStepper* stepper = nullptr);

}  // namespace zb
