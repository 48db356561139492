#include "app/options.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zb {
namespace {

bool ParseLong(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || errno) return false;
  out = v;
  return true;
}

bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || errno) return false;
  out = v;
  return true;
}

}  // namespace

std::string UsageText() {
  return R"(usage: zigbeat [options]

Plays zigbeat in a window. Tap (Space, mouse button, touch) at every corner.

  --headless           run with no window and no audio device
  --frames N           headless: run N frames, then exit (default 600)
  --dt SECONDS         headless: fixed frame time (default 1/60)
  --script FILE        scripted input (lines like "frame 10 tap", "at 1.5 space")
  --screenshot FILE    write the last frame as a 720x1280 PNG (replaces only a PNG)
  --assets DIR         read the game's assets from DIR
  --data-dir DIR       keep the progress store in DIR (also ZIGBEAT_DATA_DIR)
  --vsync on|off       wait for the display's refresh (default on)
  --ads=fill|nofill|offline
                       how the simulated ad network answers (default fill)
  --no-ads             run without ads: none is loaded or shown, the end screen
                       follows every game at once
  --author ID          the authoring mode: tap along with level ID's song, E to save
  --taps FILE          with --author and --headless: lay the map from scripted taps
                       (one time in seconds per line, "Z t" and "E t" for the keys)
  --play ID            go from the boot screen straight into level ID; headless, print
                       one JSON line with the result when the end screen shows
  --autoplay           with --play: a bot taps at every corner
  --check-map ID|all   autoplay each level headless; exit 0 only if all win 3 stars
  --seed N             seed of the game's random numbers
  --audio-offset MS    this run's audio offset in milliseconds (-300 ... 300), in
                       place of the stored one: a positive one starts each song that
                       much later after the first tap, a negative one starts into it
  --calibrate          after the boot screen, open the audio offset calibration page
  --render-map ID FILE level ID's whole map (track, labels, stars, the ball's ideal
                       path, every tenth tap's number) as one PNG picture
  --record FILE        with --play: write the game to FILE (every frame's time and
                       input) for --replay; in a window the run has no ads; replaces
                       only a replay
  --replay FILE        play a recorded game again, headless, and print its JSON line
                       (the same as the recorded run's, byte for byte)
  --help               this text
  --version            the version
)";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  auto fail = [&](std::string message) {
    r.error = std::move(message);
    return r;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasInline = false;
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInline = true;
    }
    auto takeValue = [&](std::string& out) {
      if (hasInline) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto needs = [&](const char* what) { return "option " + arg + " needs " + what; };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--frames") {
      long n;
      if (!takeValue(v) || !ParseLong(v, n) || n < 1)
        return fail(needs("a whole number of frames (1 or more)"));
      o.frames = n;
    } else if (arg == "--dt") {
      double d;
      if (!takeValue(v) || !ParseDouble(v, d) || !(d > 0 && d <= 1))
        return fail(needs("a frame time in seconds, above 0 and at most 1"));
      o.dt = d;
    } else if (arg == "--script") {
      if (!takeValue(v) || v.empty()) return fail(needs("a file"));
      o.script = v;
    } else if (arg == "--assets") {
      if (!takeValue(v) || v.empty()) return fail(needs("a folder"));
      o.assets = v;
    } else if (arg == "--data-dir") {
      if (!takeValue(v) || v.empty()) return fail(needs("a folder"));
      o.dataDir = v;
    } else if (arg == "--screenshot") {
      if (!takeValue(v) || v.empty()) return fail(needs("a PNG file"));
      o.screenshot = v;
    } else if (arg == "--vsync") {
      if (!takeValue(v) || (v != "on" && v != "off")) return fail(needs("on or off"));
      o.vsync = v == "on";
    } else if (arg == "--ads") {
      if (!takeValue(v) || (v != "fill" && v != "nofill" && v != "offline"))
        return fail(needs("fill, nofill or offline"));
      o.ads = v;
    } else if (arg == "--no-ads") {
      o.noAds = true;
    } else if (arg == "--author") {
      long n;
      if (!takeValue(v) || !ParseLong(v, n) || n < 1 || n > 1000000)
        return fail(needs("a level id (1 or more)"));
      o.author = static_cast<int>(n);
    } else if (arg == "--taps") {
      if (!takeValue(v) || v.empty()) return fail(needs("a file"));
      o.taps = v;
    } else if (arg == "--play") {
      long n;
      if (!takeValue(v) || !ParseLong(v, n) || n < 1 || n > 1000000)
        return fail(needs("a level id (1 or more)"));
      o.play = static_cast<int>(n);
    } else if (arg == "--autoplay") {
      o.autoplay = true;
    } else if (arg == "--check-map") {
      long n = 0;
      if (!takeValue(v) || (v != "all" && (!ParseLong(v, n) || n < 1 || n > 1000000)))
        return fail(needs("a level id or all"));
      o.checkMap = static_cast<int>(n);
    } else if (arg == "--render-map") {
      long n;
      if (!takeValue(v) || !ParseLong(v, n) || n < 1 || n > 1000000)
        return fail(needs("a level id (1 or more) and a PNG file"));
      if (i + 1 >= args.size() || args[i + 1].empty())
        return fail(needs("a level id and a PNG file"));
      o.renderMapId = static_cast<int>(n);
      o.renderMapFile = args[++i];
    } else if (arg == "--audio-offset") {
      long n;
      if (!takeValue(v) || !ParseLong(v, n))
        return fail(needs("a whole number of milliseconds (-300 ... 300)"));
      o.audioOffset = n;
    } else if (arg == "--calibrate") {
      o.calibrate = true;
    } else if (arg == "--seed") {
      long n;
      if (!takeValue(v) || !ParseLong(v, n) || n < 0) return fail(needs("a whole number"));
      o.seed = static_cast<unsigned long>(n);
    } else if (arg == "--record") {
      if (!takeValue(v) || v.empty()) return fail(needs("a file"));
      o.record = v;
    } else if (arg == "--replay") {
      if (!takeValue(v) || v.empty()) return fail(needs("a replay file"));
      o.replay = v;
    } else {
      return fail("unknown option '" + args[i] + "' (see zigbeat --help)");
    }
  }
  if (o.taps && !o.author) return fail("--taps goes with --author ID");
  if (o.taps && !o.headless) return fail("--taps runs headless: add --headless");
  if (o.autoplay && !o.play) return fail("--autoplay goes with --play ID");
  if (o.play && o.author) return fail("--play and --author cannot be used together");
  if (o.checkMap && (o.play || o.author)) return fail("--check-map runs on its own");
  if (o.calibrate && (o.play || o.author || o.checkMap || o.renderMapId || o.replay))
    return fail("--calibrate runs on its own");
  if (o.script && o.taps) return fail("--script and --taps cannot be used together");
  if (o.record && !o.play) return fail("--record goes with --play ID");
  if (o.record && o.screenshot) return fail("--record and --screenshot cannot be used together");
  if (o.replay && (o.play || o.author || o.checkMap || o.renderMapId || o.record || o.script ||
                   o.taps || o.screenshot || o.seed))
    return fail(
        "--replay runs on its own: the file gives the level, the seed and every frame's input");
  // A folder opens like a file on Linux and reads as empty: it would run as no script at
  // all. A missing file is found (and named) when it is read.
  std::error_code ec;
  for (const auto& [option, file] : {std::pair{"--script", &o.script}, {"--taps", &o.taps}})
    if (*file && std::filesystem::is_directory(**file, ec))
      return fail(std::string(option) + " needs a file: " + **file + " is a folder");
  return r;
}

}  // namespace zb
