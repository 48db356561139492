/*
 * Turns the argument list into an Options, or into one error line that main prints before it exits
 * with 2. ParseOptions walks the arguments once, finds each option's rule in a table and lets the
 * rule's setter check the value and store it; the two options that take two arguments, and a file
 * named alone, are handled in the walk itself. Setters judge one value at a time, so rules between
 * options wait until the walk is over, when the finished Options is checked as a whole. Nothing is
 * opened or run here, and the only look at the disk is whether an input file is a folder.
 */
#include "app/options.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "data/palette.h"

namespace zb {
namespace {

// Accepts the text only when strtol has used all of it: "12a" stops at the 'a' and is refused. The
// empty string needs its own test, since strtol would give 0 with `end` already on the terminator.
// `out` is untouched on failure.
bool ParseLong(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would refuse a good number.
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || errno) return false;
  out = v;
  return true;
}

// Works as ParseLong does, but strtod also reads "nan" and "inf". Callers therefore write their
// range as !(low <= v && v <= high): each comparison with NaN is false, so the negated form
// refuses it, where v < low || v > high would let it through.
bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || errno) return false;
  out = v;
  return true;
}

// A level id on the command line: 1 ... 1,000,000.
bool ParseLevelId(const std::string& s, int& out) {
  // `n` starts without a value; the || chain reads it only after ParseLong has filled it. The
  // range is tested on the long, before the cast to int could cut it.
  long n;
  if (!ParseLong(s, n) || n < 1 || n > 1000000) return false;
  out = static_cast<int>(n);
  return true;
}

// Parses into a plain int first, so the optional gets a value only when the id is good; the rest
// of the code takes a filled optional to mean that the option was given.
bool ParseLevelIdInto(const std::string& s, std::optional<int>& out) {
  int id;
  if (!ParseLevelId(s, id)) return false;
  out = id;
  return true;
}

// A value that must not be empty: a file or a folder.
bool ParseName(const std::string& s, std::optional<std::string>& out) {
  // This refuses "--script=", where a value is present but has no characters.
  if (s.empty()) return false;
  out = s;
  return true;
}

// One option of the command line. A flag (`needs` empty) takes no value; any other option
// takes one, after '=' or as the next argument, and `set` returns false when the value is
// not one it accepts: the error then says "option NAME needs " + `needs`.
struct OptionRule {
  // Spelled with its dashes, as typed; FindRule compares the whole of it.
  const char* name;
  // For a flag this is the empty string and not null, because ParseOptions reads its first
  // character to tell the two kinds apart.
  const char* needs;
  // A plain function pointer, so the lambdas in the table can capture nothing: what they need
  // comes in through `o` and `value`.
  bool (*set)(Options& o, const std::string& value);
};

// Takes a pointer to member so that one helper serves every plain bool of Options. It returns true
// just to fit OptionRule::set; ParseOptions does not look at the result for a flag.
bool Flag(bool Options::*field, Options& o) {
  o.*field = true;
  return true;
}

// A switch of this run's own, in place of the stored one.
bool Set(std::optional<bool>& field, bool value) {
  // The optional keeps three states: empty leaves the stored switch in force, while a value
  // replaces it for this run.
  field = value;
  return true;
}

// Every option but --render-map, whose second argument (the picture) is taken apart.
const OptionRule kOptionRules[] = {
    {"--help", "", [](Options& o, const std::string&) { return Flag(&Options::help, o); }},
    {"-h", "", [](Options& o, const std::string&) { return Flag(&Options::help, o); }},
    {"--version", "", [](Options& o, const std::string&) { return Flag(&Options::version, o); }},
    {"--headless", "", [](Options& o, const std::string&) { return Flag(&Options::headless, o); }},
    {"--no-ads", "", [](Options& o, const std::string&) { return Flag(&Options::noAds, o); }},
    {"--autoplay", "", [](Options& o, const std::string&) { return Flag(&Options::autoplay, o); }},
    {"--calibrate", "",
     [](Options& o, const std::string&) { return Flag(&Options::calibrate, o); }},
    {"--frames", "a whole number of frames (1 or more)",
     [](Options& o, const std::string& v) {
       long n;
       if (!ParseLong(v, n) || n < 1) return false;
       o.frames = n;
       return true;
     }},
    {"--dt", "a frame time in seconds, above 0 and at most 1",
     [](Options& o, const std::string& v) {
       double d;
       // Written as a negated range so that "nan" is refused along with 0 and anything above 1.
       if (!ParseDouble(v, d) || !(d > 0 && d <= 1)) return false;
       o.dt = d;
       return true;
     }},
    {"--script", "a file", [](Options& o, const std::string& v) { return ParseName(v, o.script); }},
    {"--assets", "a folder",
     [](Options& o, const std::string& v) { return ParseName(v, o.assets); }},
    {"--data-dir", "a folder",
     [](Options& o, const std::string& v) { return ParseName(v, o.dataDir); }},
    {"--screenshot", "a PNG file",
     [](Options& o, const std::string& v) { return ParseName(v, o.screenshot); }},
    {"--vsync", "on or off",
     [](Options& o, const std::string& v) {
       if (v != "on" && v != "off") return false;
       o.vsync = v == "on";
       return true;
     }},
    {"--ads", "fill, nofill or offline",
     [](Options& o, const std::string& v) {
       if (v != "fill" && v != "nofill" && v != "offline") return false;
       o.ads = v;
       return true;
     }},
    {"--author", "a level id (1 or more)",
     [](Options& o, const std::string& v) { return ParseLevelIdInto(v, o.author); }},
    {"--taps", "a file", [](Options& o, const std::string& v) { return ParseName(v, o.taps); }},
    {"--play", "a level id (1 or more)",
     [](Options& o, const std::string& v) { return ParseLevelIdInto(v, o.play); }},
    {"--repeat", "a whole number of games (1 or more)",
     [](Options& o, const std::string& v) {
       long n;
       // The upper bound keeps the value well inside an int for the cast below.
       if (!ParseLong(v, n) || n < 1 || n > 1000000) return false;
       o.repeat = static_cast<int>(n);
       return true;
     }},
    {"--check-map", "a level id or all",
     [](Options& o, const std::string& v) {
       // A typed 0 is refused by ParseLevelId, so a stored 0 can come only from "all". The
       // optional still holds a value then, and tests such as `if (o.checkMap)` see the option as
       // given.
       int id = 0;  // 0: every level
       if (v != "all" && !ParseLevelId(v, id)) return false;
       o.checkMap = id;
       return true;
     }},
    {"--audio-offset", "a whole number of milliseconds (-300 ... 300)",
     [](Options& o, const std::string& v) {
       long n;  // the host brings it into range
       if (!ParseLong(v, n)) return false;
       o.audioOffset = n;
       return true;
     }},
    {"--seed", "a whole number",
     [](Options& o, const std::string& v) {
       long n;
       // A negative number would wrap to a huge one in the unsigned cast. 0 is accepted and equals
       // the default, which stands for a seed from the clock.
       if (!ParseLong(v, n) || n < 0) return false;
       o.seed = static_cast<unsigned long>(n);
       return true;
     }},
    {"--record", "a file", [](Options& o, const std::string& v) { return ParseName(v, o.record); }},
    {"--replay", "a replay file",
     [](Options& o, const std::string& v) { return ParseName(v, o.replay); }},
    {"--replay-best", "a level id",
     [](Options& o, const std::string& v) { return ParseLevelIdInto(v, o.replayBest); }},
    {"--import", "a song file",
     [](Options& o, const std::string& v) { return ParseName(v, o.importSong); }},
    {"--difficulty", "easy, normal or hard",
     [](Options& o, const std::string& v) {
       if (v != "easy" && v != "normal" && v != "hard") return false;
       o.difficulty = v;
       return true;
     }},
    // A pulse the player hears differently from the one the import finds.
    {"--bpm", "a tempo of 40 to 240 beats a minute",
     [](Options& o, const std::string& v) {
       double bpm = 0;
       // Both ends are allowed: 40 and 240 pass, 39.9 and "nan" do not.
       if (!ParseDouble(v, bpm) || !(bpm >= 40 && bpm <= 240)) return false;
       o.importBpm = bpm;
       return true;
     }},
    {"--again", "", [](Options& o, const std::string&) { return Flag(&Options::importAgain, o); }},
    {"--preview", "",
     [](Options& o, const std::string&) { return Flag(&Options::importPreview, o); }},
    {"--retempo", "a player's level id",
     [](Options& o, const std::string& v) {
       long n;
       // The range is wider than ParseLevelId's, which stops at 1,000,000: here an id may be as
       // large as a 32-bit int holds.
       if (!ParseLong(v, n) || n < 1 || n > INT32_MAX) return false;
       o.retempo = static_cast<int>(n);
       return true;
     }},
    {"--tempo", "x1, x2, /2 or x3/2",
     [](Options& o, const std::string& v) {
       // The names are matched as text and stored as factors, so "x3/2" becomes 1.5. None of the
       // factors is 0, which leaves 0 free to mean that --tempo was not given.
       const std::pair<const char*, double> named[] = {
           {"x1", 1}, {"x2", 2}, {"/2", 0.5}, {"x3/2", 1.5}};
       for (const auto& [name, factor] : named)
         if (v == name) o.tempo = factor;
       return o.tempo != 0;
     }},
    // Comfort and access: each in place of the stored switch for this run.
    {"--reduced-motion", "",
     [](Options& o, const std::string&) { return Set(o.reducedMotion, true); }},
    {"--prefers-reduced-motion", "",
     [](Options& o, const std::string&) { return Flag(&Options::prefersReducedMotion, o); }},
    {"--low-flash", "", [](Options& o, const std::string&) { return Set(o.lowFlash, true); }},
    {"--steady-line", "",
     [](Options& o, const std::string&) { return Set(o.steadyLine, true); }},
    {"--audio-out", "a WAV file",
     [](Options& o, const std::string& v) { return ParseName(v, o.audioOut); }},
    {"--practice", "", [](Options& o, const std::string&) { return Flag(&Options::practice, o); }},
    {"--rate", "a rate of 0.5 to 1 in steps of 0.05",
     [](Options& o, const std::string& v) {
       double r = 0;
       // The small margins let a decimal rate that lands a hair outside 0.5 or 1 in binary still
       // count as the end of the range.
       if (!ParseDouble(v, r) || !(r >= 0.5 - 1e-9 && r <= 1 + 1e-9)) return false;
       // Counts the rate in steps of 0.05 and asks for a whole number, within a tolerance because
       // 0.05 has no exact binary form. 0.85 gives about 17 and passes; 0.87 gives about 17.4, is
       // 0.4 away from 17 and is refused.
       const double steps = r / 0.05;
       if (std::abs(steps - std::round(steps)) > 1e-6) return false;
       // The rate is rebuilt from the whole step count, not kept as typed: 0.85 and 0.8500000001
       // both become 17 * 0.05, so equal steps store equal values.
       o.practiceRate = std::round(steps) * 0.05;
       return true;
     }},
    {"--from", "a corner number (0 or more)",
     [](Options& o, const std::string& v) {
       long n;
       // 0 is a real value here, the first corner. That is why the field is an optional: "not
       // given" cannot be told by a zero.
       if (!ParseLong(v, n) || n < 0 || n > 1000000) return false;
       o.practiceFrom = static_cast<int>(n);
       return true;
     }},
    {"--to", "a corner number (0 or more)",
     [](Options& o, const std::string& v) {
       long n;
       // Only this number's own range is checked. Whether it lies after --from waits for
       // CombinationError, since --from may come later on the command line.
       if (!ParseLong(v, n) || n < 0 || n > 1000000) return false;
       o.practiceTo = static_cast<int>(n);
       return true;
     }},
    {"--laps", "a whole number of laps (1 or more)",
     [](Options& o, const std::string& v) {
       long n;
       // At most 10,000 laps; the bound also makes the cast to int lossless.
       if (!ParseLong(v, n) || n < 1 || n > 10000) return false;
       o.practiceLaps = static_cast<int>(n);
       return true;
      }},
    {"--palette", "standard, deuteranopia, protanopia, tritanopia or high-contrast",
     [](Options& o, const std::string& v) {
       // The enum value is kept as an int, as Options declares it. An unknown name gives an empty
       // optional, which leaves o.palette alone and makes the setter fail.
       const std::optional<Palette> palette = PaletteByName(v);
       if (palette) o.palette = static_cast<int>(*palette);
       return palette.has_value();
     }},
    // The name is checked by the import itself, which says why one is refused.
    {"--name", "a level name",
     [](Options& o, const std::string& v) {
       // Unlike the setters built on ParseName, this one also takes an empty text, so "--name="
       // gets through to the import.
       o.levelName = v;
       return true;
     }},
};

// Looks for an exact match, so a shortened option name is not found. The pointer leads into the
// static table and stays valid for the whole run; null means there is no such rule.
const OptionRule* FindRule(const std::string& name) {
  for (const OptionRule& rule : kOptionRules)
    if (name == rule.name) return &rule;
  return nullptr;
}

// Options that make no sense together, or one without the option it goes with; empty when
// the set is good.
std::string CombinationError(const Options& o) {
  // The first rule that is broken ends the check, so one message is shown even when several apply.
  // Optionals are tested for presence and not for their value, so `--from 0` counts as given.
  if (o.taps && !o.author) return "--taps goes with --author ID";
  if (o.taps && !o.headless) return "--taps runs headless: add --headless";
  if (o.autoplay && !o.play) return "--autoplay goes with --play ID";
  // `repeat` is a plain int with a default, so only a count other than 1 shows that the option was
  // used: `--repeat 1` passes here without --play.
  if (o.repeat != 1 && !o.play) return "--repeat goes with --play ID";
  if (o.repeat != 1 && o.headless) return "--repeat plays in a window: leave out --headless";
  if (o.repeat != 1 && o.record) return "--repeat and --record cannot be used together";
  if (o.play && o.author) return "--play and --author cannot be used together";
  if (o.checkMap && (o.play || o.author)) return "--check-map runs on its own";
  if (o.calibrate && (o.play || o.author || o.checkMap || o.renderMapId || o.replay))
    return "--calibrate runs on its own";
  if (o.script && o.taps) return "--script and --taps cannot be used together";
  if (o.record && !o.play) return "--record goes with --play ID";
  if (o.record && o.screenshot) return "--record and --screenshot cannot be used together";
  // An errand's list can also cover a pair that an earlier list leaves out: --calibrate together
  // with --import is not caught by the calibrate rule above but by this one.
  if (o.importSong &&
      (o.play || o.author || o.checkMap || o.renderMapId || o.replay || o.record || o.calibrate))
    return "--import runs on its own";
  // `difficulty` has a default too, so only "easy" or "hard" marks it as used. The others are
  // empty or false until they are named.
  if ((o.levelName || o.difficulty != "normal" || o.importAgain || o.importPreview ||
       o.importBpm) &&
      !o.importSong)
    return "--name, --difficulty, --again, --bpm and --preview go with --import FILE";
  // Comparing the two conditions with != fails when exactly one holds. `--tempo x2` alone gives
  // false != true and is refused; both together or neither pass. The rule below can then test
  // `retempo` alone.
  if (o.retempo.has_value() != (o.tempo != 0)) return "--retempo ID and --tempo go together";
  if (o.retempo && (o.importSong || o.play || o.author || o.checkMap || o.renderMapId || o.replay ||
                    o.record || o.calibrate))
    return "--retempo runs on its own";
  // From here on each list also names the errands added above it, so --import and --retempo need
  // no mention of --export in their own lists. A new errand has to name the ones it cannot run
  // with in the same way.
  if (o.exportId && (o.importSong || o.play || o.author || o.checkMap || o.renderMapId ||
                     o.replay || o.record || o.calibrate || o.retempo))
    return "--export runs on its own";
  if (o.openFile && (o.importSong || o.play || o.author || o.checkMap || o.renderMapId ||
                     o.replay || o.record || o.calibrate || o.retempo || o.exportId))
    return "a file to open (" + *o.openFile + ") goes with no other errand; to import it " +
           "without a window, use --import FILE";
  if (o.practice && !o.play) return "--practice goes with --play ID";
  // These belong to practice alone. The rate and the corners show their use by being filled, the
  // laps by differing from the default of 1.
  if ((o.practiceRate || o.practiceFrom || o.practiceTo || o.practiceLaps != 1) && !o.practice)
    return "--rate, --from, --to and --laps go with --practice";
  // Compared only when both ends are given; the help text says what stands in for a missing one.
  // The span needs two different corners: `--from 5 --to 5` is refused, `--from 5 --to 6` passes.
  if (o.practiceFrom && o.practiceTo && *o.practiceTo <= *o.practiceFrom)
    return "--to must be a corner after --from";
  if (o.practice && (o.repeat != 1 || o.record))
    return "--practice cannot be used with --repeat or --record";
  // The recording supplies the level, seed and input, so options that would set any of them again
  // are refused. A seed counts as set when it is not 0.
  if (o.replay && (o.play || o.author || o.checkMap || o.renderMapId || o.record || o.script ||
                   o.taps || o.screenshot || o.seed))
    return "--replay runs on its own: the file gives the level, the seed and every frame's input";
  // Follows the rule for --replay and adds --replay itself, as both name a game to play again.
  if (o.replayBest && (o.replay || o.play || o.author || o.checkMap || o.renderMapId || o.record ||
                       o.script || o.taps || o.screenshot || o.seed))
    return "--replay-best runs on its own: the kept game gives the seed and every frame's input";
  // The empty string is the "no error" answer that ParseOptions tests for.
  return {};
}

// A folder opens like a file on Linux and reads as empty: it would run as no script at
// all. A missing file is found (and named) when it is read.
std::string FolderGivenAsFile(const Options& o) {
  // The error_code overload does not throw. For a path that cannot be examined it returns false,
  // so a missing file passes here and is left to the code that reads it.
  std::error_code ec;
  // Each pair holds a pointer to an optional: `*file` asks whether the option was given and
  // `**file` is its path. The presence test must come first, since an empty optional may not be
  // dereferenced.
  for (const auto& [option, file] : {std::pair{"--script", &o.script}, {"--taps", &o.taps}})
    if (*file && std::filesystem::is_directory(**file, ec))
      return std::string(option) + " needs a file: " + **file + " is a folder";
  return {};
}

}  // namespace

// The text is written by hand and is not built from kOptionRules, so a new option, a changed range
// or a changed default has to be entered here as well. It is a raw string: line breaks and column
// spacing reach the terminal as they stand, and the first line starts right after the opening
// bracket to avoid a blank one.
std::string UsageText() {
  return R"(usage: zigbeat [options]

Plays zigbeat in a window. Tap (Space, mouse button, touch) at every corner;
in the menu, Up and Down choose a song and Enter or Space plays it; P or Escape
pauses a game, R restarts it; F11 switches full screen.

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
  --play ID            go from the boot screen straight into level ID, in a window
                       (with --headless, without one); print one JSON line with the
                       result when the end screen shows
  --autoplay           with --play: a bot taps at every corner
  --repeat N           with --play in a window: play the level N times in a row (the
                       end screen's replay), one JSON line each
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
  --replay-best ID     play level ID's best game (kept in the data folder from any
                       game you played) again, headless, and print its JSON line
  --import FILE        make a level of your own from a song file (OGG, FLAC, WAV,
                       MP3, Opus): its beats become the corners; it is kept in the
                       data folder's levels/ and played with --play ID
  --difficulty LEVEL   with --import: easy (on the beat), normal (and the strong
                       eighths) or hard (the eighths and the strong sixteenths). All
                       three are laid, under three ids in a row: the id printed plays
                       LEVEL; easy is the first id, normal the next, hard the one after
  --bpm N              with --import: lay the beat at N beats a minute (the tempo
                       you hear) instead of the one the import finds
  --retempo ID         with --tempo: lay the maps of your song ID again at a tempo
  --tempo T            x2, /2 or x3/2 the tempo the import heard (x1: as heard)
  --name TEXT          with --import: the level's name (default: the file's name)
  --again              with --import: import a song you already have as a level once more
  --preview            with --import: once the maps are laid, print their tempo and corners
                       ("preview: 128.00 BPM, corners EASY NORMAL HARD") and keep them only
                       when the next line read is "keep" (anything else keeps nothing)
  --export ID FILE     level ID as one file to share, FILE.zigbeat: the song and its
                       maps (a song of yours: each difficulty; a shipped level: its map)
  FILE.zigbeat         (or a song file, alone) open the game and import it, as a drop
                       onto the window does; --import FILE.zigbeat does so without one
  --reduced-motion     no camera roll, shake or pops: the track's turns shown flat
                       (the game plays the same)
  --low-flash          calmer bursts, end screen and background changes
  --steady-line        after each judged tap the ball eases back onto the track's
                       centre line (the run is marked so)
  --palette NAME       standard, deuteranopia, protanopia, tritanopia or
                       high-contrast: the colours of the verdicts, the hit-error
                       bar, the track and the ball
  --prefers-reduced-motion
                       the system asks for less motion: reduced motion follows it
                       until the player sets the switch
  (each of these is in place of the switch stored by the settings panel)
  --audio-out FILE     write the mix the sound device plays to FILE (a WAV file),
                       headless too
  --practice           with --play: practice a span of the level, looped; nothing is
                       paid or stored but the rate and span; one JSON line per lap
  --rate R             with --practice: the song's rate, 0.5 to 1 in steps of 0.05,
                       its pitch kept (default: the last one practised, else 1)
  --from C, --to C     with --practice: the span's first and last corner (0 is the
                       first corner; default: the last span practised, else all)
  --laps N             with --practice: laps to play headless (default 1)
  --help               this text
  --version            the version
)";
}

// An option given twice is simply set again, so `--play 3 --play 5` plays level 5, whereas a
// second lone file is an error. When `error` is filled, `options` holds only what was read up to
// that point, so callers must look at `error` first.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  // Stores the message and returns a copy of the result, so that each failure below can leave the
  // function in one statement.
  auto fail = [&](std::string message) {
    r.error = std::move(message);
    return r;
  };
  // The index also moves inside the body, wherever a value is taken from the following argument,
  // so the loop's own ++i then steps past that value.
  for (size_t i = 0; i < args.size(); ++i) {
    // "--name=value" carries its value inline; otherwise it is the next argument.
    std::string name = args[i];
    // An empty optional means no '=' was written, while "--name=" gives a filled one that holds an
    // empty text. takeValue relies on the difference: only in the first case does it use up the
    // next argument.
    std::optional<std::string> inlineValue;
    // rfind with position 0 tests just the start of the text. A lone file such as "a=b.ogg"
    // therefore stays whole. The split is at the first '=', so "--name=a=b" gives the value "a=b".
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      // The value has to be copied out before `name` is cut in the next line.
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // Captures `name` by reference after the split, so messages show the bare option without its
    // value.
    auto needs = [&](const char* what) { return "option " + name + " needs " + what; };
    auto takeValue = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= args.size()) return std::nullopt;
      // Takes the next argument whatever it looks like, so `--audio-offset -50` works although the
      // value starts with a dash.
      return args[++i];
    };

    if (name == "--render-map") {  // --render-map ID FILE: two arguments
      // The id may be inline, but the file is always an argument of its own: `--render-map 3
      // map.png` and `--render-map=3 map.png` both work.
      const std::optional<std::string> id = takeValue();
      int level;
      if (!id || !ParseLevelId(*id, level))
        return fail(needs("a level id (1 or more) and a PNG file"));
      // In both spellings `i` now stands on the last argument used, so i + 1 is the file. The
      // bounds test must come before the access.
      if (i + 1 >= args.size() || args[i + 1].empty())
        return fail(needs("a level id and a PNG file"));
      o.renderMapId = level;
      // Moving `i` onto the file keeps the next turn of the loop from reading it as a file to
      // open.
      o.renderMapFile = args[++i];
      continue;
    }
    // Handled ahead of the table for the same reason as --render-map: a rule's setter receives one
    // value, and this option needs two.
    if (name == "--export") {  // --export ID FILE: two arguments
      const std::optional<std::string> id = takeValue();
      int level;
      if (!id || !ParseLevelId(*id, level))
        return fail(needs("a level id (1 or more) and a .zigbeat file"));
      if (i + 1 >= args.size() || args[i + 1].empty())
        return fail(needs("a level id and a .zigbeat file"));
      o.exportId = level;
      o.exportFile = args[++i];
      continue;
    }
    // A file named with no option before it: the one the desktop hands over (Exec=zigbeat %f).
    if (!args[i].empty() && args[i][0] != '-') {
      // Reached only for arguments that no option has used as its value, because those were
      // skipped when they were taken.
      if (o.openFile) return fail("one file at a time: " + *o.openFile + " and " + args[i]);
      o.openFile = args[i];
      continue;
    }
    const OptionRule* rule = FindRule(name);
    // Shows args[i] and not `name`, so the user sees the argument as typed, with any "=value"
    // still on it.
    if (!rule) return fail("unknown option '" + args[i] + "' (see zigbeat --help)");
    // Flags leave before takeValue is called; otherwise `--headless --play 3` would lose "--play"
    // as the value of the first.
    if (*rule->needs == '\0') {
      rule->set(o, {});
      continue;
    }
    const std::optional<std::string> value = takeValue();
    // A missing value and a refused one give the same message: `--bpm 300` answers "option --bpm
    // needs a tempo of 40 to 240 beats a minute".
    if (!value || !rule->set(o, *value)) return fail(needs(rule->needs));
  }
  // Both checks need the complete set, so options may come in any order: `--taps FILE --author 3
  // --headless` is as good as the reverse. The disk is looked at last, once the combination itself
  // holds.
  if (std::string error = CombinationError(o); !error.empty()) return fail(error);
  if (std::string error = FolderGivenAsFile(o); !error.empty()) return fail(error);
  return r;
}

}  // namespace zb
