#pragma once
// A replay file: one played game (--play ID --record FILE), from the boot screen to the end
// screen, written so that --replay FILE plays it again headless to the same JSON line.
//
// Text, one record a line:
//   zigbeat replay 1                 the format; a reader refuses a higher number
//   game 0.1.0                       the game's version that wrote it
//   level 1                          the level played
//   seed 1234                        the seed of the game's random numbers
//   dt fixed 0.016666666666666666    frame time: "fixed" (headless) or "window" (measured
//                                    each frame), then the time of a frame with no line
//   ads fill                         the ad network's mode (fill, nofill, offline), or off:
//                                    no ads (a window's run, or --no-ads)
//   autoplay on|off                  whether the bot tapped (its taps are in the frames)
//   map 0123456789abcdef             a hash of the level's map file, to warn of another map
//   store 1 Key Open Game            a stored value the game read, then its key (any text)
//   ...
//   122 0.016666666666666666 down 2.0333333333333332
//                                    frame 122 (the first is 1), its frame time, and its
//                                    input words (platform/input_replay.h); frames with no
//                                    line ran the header's frame time with no input
//   end 4111 {"level":1,...}         the number of frames and the run's JSON line
//
// Frame lines come in rising frame order, none past the end line's count; nothing follows
// the end line. A file without it is truncated.
//
// Format 2 adds a game kept on its run's clock (a level's best game, app/best_run.h): it
// holds the ball's taps, not the frames, so that it is judged the same on any frame clock
// (a window's measured frames and the song's clock when played, a fixed frame time when
// replayed).
//   clock run                        after the header: the taps below, no frame lines
//   start 2.0166666666666665         the start tap, game seconds after the play scene was
//                                    built (pauses left out)
//   tap 0.49999999999999994          each later tap at its run time: seconds since the
//                                    start tap on the run's clock, rising
//   end 4111 {"level":1,...}         the frames the game ran (from the boot screen, the menu
//                                    included) and its JSON line
// A format 1 file (frames only) reads as it always did.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zb {

// The newest format read; a recording of frames is written as format 1, which every reader
// knows, a game on its run's clock as format 2.
constexpr int kReplayFormat = 2;
constexpr int kFramesReplayFormat = 1;

// The longest game a run plays: --play stops a headless game after about eleven minutes of
// game time (40,000 frames at the usual 1/60 s), whatever its frame time, and a replay may
// hold no longer a game.
constexpr double kLongestGameSeconds = 40000 / 60.0;
// The frames a headless game of `dt` seconds a frame may run.
inline long PlayFrameCap(double dt) {
  return static_cast<long>(std::ceil(kLongestGameSeconds / std::max(dt, 1e-4)));
}
// Frames without a line of their own count at least this long: a tiny header frame time
// must not let a short file claim millions of frames.
constexpr double kShortestReplayFrameSeconds = 0.001;

// The game time a replay claims, in seconds: `listedSeconds` for its `listedFrames` frames
// that have a line, and the header's frame time `dt` (at least the shortest) for each of
// the other frames up to `frames`.
double ClaimedGameSeconds(double listedSeconds, long listedFrames, long frames, double dt);

struct ReplayFrame {
  long frame = 0;  // 1 for the run's first frame
  double dt = 0;   // seconds
  std::string words;
};

struct ReplayHeader {
  int format = kReplayFormat;
  std::string game;
  int level = 0;
  uint64_t seed = 0;
  bool windowed = false;  // dt "window": measured each frame
  double dt = 1.0 / 60;   // the frame time of a frame with no line
  bool autoplay = false;
  std::string ads = "off";  // "off", or the ad network's mode: "fill", "nofill", "offline"
  std::string mapHash;      // empty when the map could not be read
  std::vector<std::pair<std::string, int32_t>> store;
  bool runClock = false;  // "clock run": the game's taps on its run's clock, no frames
};

// A game's taps on its run's clock (a "clock run" replay).
struct RunClockTaps {
  std::optional<double> startWait;  // the start tap: game seconds after the scene was built
  std::vector<double> runTimes;     // every later tap, run seconds, rising
};

struct Replay {
  ReplayHeader header;
  std::vector<ReplayFrame> frames;
  RunClockTaps taps;
  long frameCount = 0;
  std::string json;
};

// The header's lines, each ending in '\n'.
std::string ReplayHeaderText(const ReplayHeader& header);
std::string ReplayFrameLine(const ReplayFrame& frame);
std::string ReplayEndLine(long frameCount, const std::string& json);
// The "start" and "tap" lines of a game on its run's clock.
std::string ReplayTapLines(const RunClockTaps& taps);

// Reads a whole replay. On a fault returns nullopt and sets `error` to one line naming the
// file (and its line): not a replay, a newer format, a bad or missing record, truncated, a
// game longer than kLongestGameSeconds. ReadReplay reads the file a line at a time and
// stops at the first fault; a file that is not a regular one or is larger than
// kMaxReplayBytes (platform/file_read.h) is refused before it is read.
std::optional<Replay> ParseReplay(const std::string& text, const std::string& name,
                                  std::string& error);
std::optional<Replay> ReadReplay(const std::filesystem::path& file, std::string& error);

// The hash written on the "map" line: FNV-1a (64 bits, hex) of the file's bytes; empty
// when it cannot be read.
std::string FileHash(const std::filesystem::path& file);
// The map file level `id` plays: the assets' Maps/<id>.json, else the player's folder's (as
// the template library finds it).
std::filesystem::path MapFileOf(const std::filesystem::path& assets,
                                const std::filesystem::path& playerLevels, int id);

}  // namespace zb
