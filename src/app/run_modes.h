#pragma once
// The ways a run of the game is driven. Each takes a ready host and returns the process
// exit code.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "data/practice_request.h"

namespace zb {

class FrameStepper;

// Real time at the display's pace, in the host's window, from `firstScene` until the
// window is closed. With `autoplay` a bot (play/auto_player.h) adds its taps to the window's.
// A `stepper` (a recording) steps the frames and wraps the input.
int RunWindowed(GameHost& host, const char* firstScene, bool autoplay = false,
                FrameStepper* stepper = nullptr);

// The same in a browser's page (run_browser.cpp): one frame per animation frame, and the
// boot screen waits for the tap that unlocks the page's sound. RunWindowed is this there.
int RunBrowser(GameHost& host, const char* firstScene, bool autoplay, FrameStepper* stepper);

// Fixed frame time (--dt), scripted input (--script), --frames frames from `firstScene`,
// then the screenshot (--screenshot) when one is asked for.
int RunHeadless(GameHost& host, const char* firstScene);

// The --script file read into `script` (left empty without --script). False, with one line
// logged, for a file that cannot be read or parsed.
bool ReadScriptOption(const Options& options, std::optional<ScriptedInput>& script);

// `--author ID --taps FILE`: lays and saves level ID's map from a list of tap times.
int RunAuthorBatch(GameHost& host);

// `--play ID [--autoplay] [--record FILE]`: from the boot screen straight into level ID. In
// a window until it is closed; headless until the end screen shows (or --frames), then one
// JSON line. With --record the game is written to FILE (app/play_recorder.h) and the JSON
// line leaves out the machine's timings; in a window it is printed when the end screen shows.
int RunPlay(GameHost& host);
// --play ID --practice: what the command line asks of the practice, and the headless laps
// (run_practice.cpp).
PracticeRequest PracticeAskedBy(const Options& options);
int RunPracticeHeadless(GameHost& host, InputSource* input);

// `--replay FILE`: the recorded game played again headless, on a host of its own made from
// the file (its seed, its level, an empty store in memory given the recorded values), frame
// by frame with the recorded frame times and input. Prints the JSON line; 1 for a bad file
// or a replay that ends otherwise than the recording did.
int RunReplay(const Options& options, const std::filesystem::path& assets);
// --replay-best ID: the replay of level ID's best game (app/best_run.h), played as --replay
// plays a file; one line and exit 1 when none is kept.
int RunReplayBest(const Options& options, const std::filesystem::path& assets);

// `--check-map ID|all`: autoplays each level headless, each on a fresh host with a store of
// its own, and prints one line per level; 0 only when every level is won with 3 stars.
int RunCheckMap(const Options& options, const std::filesystem::path& assets);

// `--import FILE [--difficulty D] [--name TEXT]`: the song becomes a player's level, checked
// by autoplay at every frame rate; a progress line per step, then "imported level ID: NAME".
// 1 with one line for a song no level can be made of; nothing is written then. The lines go
// to `out` (the error line to `errors`); a preview's answer is read from `answers`.
int RunImport(const Options& options, const std::filesystem::path& assets,
              std::ostream& out = std::cout, std::istream& answers = std::cin,
              std::ostream& errors = std::cerr);

// `--retempo ID --tempo T`: the maps of the player's song ID laid again at that correction of
// the tempo heard; "laid again level ID at T", or one line and 1 (nothing changed).
int RunRetempo(const Options& options, const std::filesystem::path& assets);

// The check the import runs before keeping a level: autoplay wins it with 3 stars at each of
// the frame rates the game is timed at (30, 60, 144, 240 and 1,000 Hz and an uneven mix).
bool AutoplayWinsEverywhere(const std::filesystem::path& assets,
                            const std::filesystem::path& levelFolder, int id, std::string& why);
// The same for several levels of the folder at once (the page plays all their games side by
// side): for each, in turn, what failed, or nothing.
std::vector<std::string> AutoplayWinsEverywhere(const std::filesystem::path& assets,
                                                const std::filesystem::path& levelFolder,
                                                const std::vector<int>& ids);

// `--export ID FILE.zigbeat`: level ID as one level file, with a picture of its map (needs a
// headless host); "exported level ID to FILE", or one line and 1. A folder for FILE gets a
// file named after the level.
int RunExportLevel(GameHost& host);

// `--import FILE.zigbeat`: the level file becomes a song of the player's, with the import's
// lines: progress, then "imported level ID: NAME" (or already imported), or one error line
// and 1 (nothing written).
int RunOpenLevelFile(const Options& options, const std::filesystem::path& assets);

// `--render-map ID FILE`: level ID's whole map as one PNG (needs a headless host).
int RunRenderMap(GameHost& host);

}  // namespace zb
