#pragma once
// The command line of the zigbeat executable.
#include <optional>
#include <string>
#include <vector>

namespace zb {

struct Options {
  bool headless = false;
  std::optional<long> frames;          // headless: frames to run (default 600)
  double dt = 1.0 / 60;                // headless frame time, seconds
  std::optional<std::string> script;   // scripted input file
  std::optional<std::string> assets;   // assets folder
  std::optional<std::string> dataDir;  // progress store folder
  // The player's levels folder: <data dir>/levels unless set (not a flag: the import's
  // check plays a level from the folder it is being made in).
  std::optional<std::string> playerLevels;
  // Headless play with no renderer at all (not a flag: the import's check needs no frame
  // drawn, not even to the null target a measured --play run submits to).
  bool drawNothing = false;
  std::optional<std::string> screenshot;  // PNG of the last frame
  // The offscreen target's size in pixels, 720 x 1280 unless set (not a flag: a test that
  // looks at every frame of a game draws them smaller).
  int offscreenWidth = 720, offscreenHeight = 1280;
  bool vsync = true;
  std::string ads = "fill";         // fill | nofill | offline
  bool noAds = false;               // the game runs without ads
  std::optional<int> author;        // level id for the authoring mode
  std::optional<std::string> taps;  // batch authoring input
  std::optional<int> play;          // level id played straight from the boot screen
  bool autoplay = false;            // with --play: a bot taps at every corner
  int repeat = 1;                   // with --play in a window: games in a row (the replay button)
  std::optional<int> checkMap;      // --check-map: a level id, or 0 for every level
  unsigned long seed = 0;           // 0: from the clock
  // --audio-offset MS: the audio offset of this run, in place of the stored one (the host
  // brings it into -300 ... 300).
  std::optional<long> audioOffset;
  bool calibrate = false;  // --calibrate: the calibration page after the boot screen
  // --render-map ID FILE: level ID's whole map drawn into one PNG (runs headless).
  std::optional<int> renderMapId;
  std::string renderMapFile;
  // --record FILE: with --play, the game's every frame (its time and input) to FILE, to be
  // played again with --replay FILE. In a window the run has no ads.
  std::optional<std::string> record;
  std::optional<std::string> replay;  // --replay FILE: a recorded game played again, headless
  std::optional<int> replayBest;      // --replay-best ID: level ID's best game kept, played again
  bool memoryStore = false;           // an empty store in memory (a replay's own)
  // --import FILE [--difficulty easy|normal|hard] [--bpm N] [--name TEXT]: the song becomes a level
  // of the player's own.
  std::optional<std::string> importSong;
  std::string difficulty = "normal";
  std::optional<double> importBpm;  // --bpm N: the tempo the player hears
  std::optional<std::string> levelName;
  bool importAgain = false;  // --again: a song already imported is imported once more
  // --preview: the import shows what it laid and waits for "keep" on its standard input.
  bool importPreview = false;
  // --retempo ID --tempo x2|/2|x3/2|x1: lays the maps of the player's song ID again at that
  // correction of the tempo the import heard.
  std::optional<int> retempo;
  double tempo = 0;  // 0 when --tempo is not given
  // The zigbeat program that imports a song dropped onto the menu: this program unless set
  // (not a flag: a test that hosts the game in its own program names the game's).
  std::optional<std::string> importer;
  // --export ID FILE: level ID (a player's song with each of its maps, or a shipped level) as
  // one level file, FILE.zigbeat, to share.
  std::optional<int> exportId;
  std::string exportFile;
  // A file given alone, with no option before it (a double click on a level file or a song,
  // "zigbeat FILE.zigbeat"): the game opens and the menu imports it as if it were dropped.
  std::optional<std::string> openFile;
  // Comfort and access for this run, in place of the stored switches (data/comfort.h): empty
  // when not named.
  std::optional<bool> reducedMotion, lowFlash, steadyLine;
  std::optional<int> palette;  // --palette NAME: a Palette (data/palette.h)
  // --prefers-reduced-motion: the system asks for less motion (the browser page passes it
  // when its prefers-reduced-motion matches); the stored switch, once set, wins.
  bool prefersReducedMotion = false;
  // --audio-out FILE.wav: the mix the sound device plays, written to FILE (headless as well).
  std::optional<std::string> audioOut;
  // --practice [--rate R] [--from C] [--to C] [--laps N]: with --play, a span of the level
  // looped at a rate (0.5 ... 1 in steps of 0.05), one JSON line per lap.
  bool practice = false;
  std::optional<double> practiceRate;
  std::optional<int> practiceFrom;
  std::optional<int> practiceTo;
  int practiceLaps = 1;
  bool help = false;
  bool version = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace zb
