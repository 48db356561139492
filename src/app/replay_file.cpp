#include "app/replay_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/file_read.h"
#include "platform/input_replay.h"
#include "platform/templates.h"

namespace zb {
namespace {

bool ReadLong(const std::string& s, long& out) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(s.c_str(), &end, 10);
  return *end == '\0' && errno == 0;
}

bool ReadU64(const std::string& s, uint64_t& out) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(s.c_str(), &end, 10);
  return *end == '\0' && errno == 0;
}

bool ReadSeconds(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  return *end == '\0' && errno == 0 && std::isfinite(out) && out >= 0;
}

// The line split at its first space: the first word and the rest.
std::pair<std::string, std::string> Split(const std::string& line) {
  const size_t space = line.find(' ');
  if (space == std::string::npos) return {line, ""};
  return {line.substr(0, space), line.substr(space + 1)};
}

}  // namespace

std::string ReplayHeaderText(const ReplayHeader& h) {
  std::string out = "zigbeat replay " + std::to_string(h.format) + "\n";
  out += "game " + h.game + "\n";
  out += "level " + std::to_string(h.level) + "\n";
  out += "seed " + std::to_string(h.seed) + "\n";
  out += std::string("dt ") + (h.windowed ? "window " : "fixed ") + ExactSeconds(h.dt) + "\n";
  out += "ads " + h.ads + "\n";
  out += std::string("autoplay ") + (h.autoplay ? "on" : "off") + "\n";
  if (!h.mapHash.empty()) out += "map " + h.mapHash + "\n";
  for (const auto& [key, value] : h.store)
    out += "store " + std::to_string(value) + " " + key + "\n";
  if (h.runClock) out += "clock run\n";
  return out;
}

std::string ReplayTapLines(const RunClockTaps& taps) {
  std::string out;
  if (taps.startWait) out += "start " + ExactSeconds(*taps.startWait) + "\n";
  for (const double t : taps.runTimes) out += "tap " + ExactSeconds(t) + "\n";
  return out;
}

std::string ReplayFrameLine(const ReplayFrame& f) {
  std::string out = std::to_string(f.frame) + " " + ExactSeconds(f.dt);
  if (!f.words.empty()) out += " " + f.words;
  return out + "\n";
}

std::string ReplayEndLine(long frameCount, const std::string& json) {
  return "end " + std::to_string(frameCount) + " " + json + "\n";
}

double ClaimedGameSeconds(double listedSeconds, long listedFrames, long frames, double dt) {
  const long unlisted = std::max(0L, frames - listedFrames);
  return listedSeconds + static_cast<double>(unlisted) * std::max(dt, kShortestReplayFrameSeconds);
}

namespace {

// The records of a replay after its first line, read one at a time into the replay. Each
// reader returns why the line is refused, or nothing when it is good.
class ReplayRecords {
 public:
  explicit ReplayRecords(int format) {
    replay_.header.format = format;
    char longest[64];
    std::snprintf(longest, sizeof longest, "%.0f s", kLongestGameSeconds);
    longest_ = longest;
  }

  std::optional<std::string> Read(const std::string& line) {
    if (ended_) return "text after the end line";
    const auto [word, rest] = Split(line);
    if (!word.empty() && word[0] >= '0' && word[0] <= '9') return ReadFrame(word, rest);
    if (word == "end") return ReadEnd(rest);
    if (word == "clock" || word == "start" || word == "tap") return ReadRunClock(word, rest);
    return ReadHeader(word, rest);
  }

  // Why the replay is not whole once its last line is read, or nothing.
  std::optional<std::string> Unfinished() const {
    if (ended_) return std::nullopt;
    return "truncated: no end line" +
           (lastFrame_ ? " after frame " + std::to_string(lastFrame_) : std::string()) +
           " (the recording stopped early)";
  }

  Replay Take() { return std::move(replay_); }

 private:
  // "N SECONDS [WORDS]": frame N lasted SECONDS and carried this input.
  std::optional<std::string> ReadFrame(const std::string& word, const std::string& rest) {
    if (!sawLevel_ || !sawSeed_ || !sawDt_ || !sawAds_)
      return "a frame before the header's level, seed, dt and ads lines";
    if (replay_.header.runClock) return "a frame line in a game kept on its run's clock";
    ReplayFrame f;
    const auto [dtText, words] = Split(rest);
    if (!ReadLong(word, f.frame) || f.frame < 1) return "bad frame number '" + word + "'";
    if (f.frame <= lastFrame_)
      return "frame " + word + " comes after frame " + std::to_string(lastFrame_);
    if (!ReadSeconds(dtText, f.dt)) return "frame " + word + " has no frame time";
    if (TooLong(f.frame))
      return "frame " + word + " lies past the longest a game lasts (" + longest_ + ")";
    std::string why;
    Input scratch;
    if (!ApplyFrameInput(words, scratch, why)) return "frame " + word + ": " + why;
    f.words = words;
    lastFrame_ = f.frame;
    listedSeconds_ += f.dt;
    replay_.frames.push_back(std::move(f));
    return std::nullopt;
  }

  // The header's records: what the run was (game, level, seed, dt, ads, autoplay, map) and
  // the stored values it started from.
  std::optional<std::string> ReadHeader(const std::string& word, const std::string& rest) {
    ReplayHeader& h = replay_.header;
    if (word == "game") {
      h.game = rest;
    } else if (word == "level") {
      long level;
      if (!ReadLong(rest, level) || level < 1 || level > 1000000) return "bad level '" + rest + "'";
      h.level = static_cast<int>(level);
      sawLevel_ = true;
    } else if (word == "seed") {
      if (!ReadU64(rest, h.seed)) return "bad seed '" + rest + "'";
      sawSeed_ = true;
    } else if (word == "dt") {
      const auto [mode, seconds] = Split(rest);
      if ((mode != "fixed" && mode != "window") || !ReadSeconds(seconds, h.dt))
        return "the dt line reads 'dt fixed SECONDS' or 'dt window SECONDS'";
      h.windowed = mode == "window";
      sawDt_ = true;
    } else if (word == "ads") {
      if (rest != "off" && rest != "fill" && rest != "nofill" && rest != "offline")
        return "ads '" + rest + "': the ads line reads off, fill, nofill or offline";
      h.ads = rest;
      sawAds_ = true;
    } else if (word == "autoplay") {
      if (rest != "on" && rest != "off") return "autoplay is on or off";
      h.autoplay = rest == "on";
    } else if (word == "map") {
      h.mapHash = rest;
    } else if (word == "store") {
      return ReadStore(rest);
    } else {
      return "unknown record '" + word + "'";
    }
    return std::nullopt;
  }

  // "store VALUE KEY": a stored whole number the recorded game started from.
  std::optional<std::string> ReadStore(const std::string& rest) {
    const auto [valueText, key] = Split(rest);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(valueText.c_str(), &end, 10);
    if (valueText.empty() || *end != '\0' || errno || value < INT32_MIN || value > INT32_MAX ||
        key.empty())
      return "the store line reads 'store VALUE KEY'";
    replay_.header.store.emplace_back(key, static_cast<int32_t>(value));
    return std::nullopt;
  }

  // Format 2: "clock run" after the header, then "start SECONDS" and "tap SECONDS" lines.
  std::optional<std::string> ReadRunClock(const std::string& word, const std::string& rest) {
    ReplayHeader& h = replay_.header;
    RunClockTaps& taps = replay_.taps;
    if (h.format < 2) return "unknown record '" + word + "' (a format 2 record)";
    if (word == "clock") {
      if (rest != "run") return "the clock line reads 'clock run'";
      if (!replay_.frames.empty()) return "'clock run' after frame lines";
      h.runClock = true;
      return std::nullopt;
    }
    if (!h.runClock) return "a " + word + " line before 'clock run'";
    double t = 0;
    if (!ReadSeconds(rest, t)) return word + " '" + rest + "': not a time in seconds";
    if (t > kLongestGameSeconds)
      return word + " " + rest + " lies past the longest a game lasts (" + longest_ + ")";
    if (word == "start") {
      if (taps.startWait) return "a second start line";
      if (!taps.runTimes.empty()) return "the start line after a tap line";
      taps.startWait = t;
      return std::nullopt;
    }
    if (!taps.startWait) return "a tap line before the start line";
    if (!taps.runTimes.empty() && t < taps.runTimes.back())
      return "tap " + rest + " comes before the tap ahead of it";
    taps.runTimes.push_back(t);
    return std::nullopt;
  }

  // "end FRAMES {...}": how many frames the game ran and its result line.
  std::optional<std::string> ReadEnd(const std::string& rest) {
    const auto [countText, json] = Split(rest);
    if (!ReadLong(countText, replay_.frameCount)) return "the end line reads 'end FRAMES {...}'";
    // A file cut inside its last line loses the JSON's closing brace.
    if (json.size() < 2 || json.front() != '{' || json.back() != '}')
      return "truncated: the end line's JSON is cut off";
    if (replay_.frameCount < lastFrame_)
      return "the end line counts " + countText + " frames but frame " +
             std::to_string(lastFrame_) + " was recorded";
    // A game on its run's clock counts the frames it ran since the boot screen, menu
    // included; its replay runs its own frames, as many as a game may last.
    if (!replay_.header.runClock && TooLong(replay_.frameCount))
      return "the end line counts " + countText + " frames, more than the longest a game lasts (" +
             longest_ + ")";
    replay_.json = json;
    ended_ = true;
    return std::nullopt;
  }

  // A game no longer than a level can last: else a short file could claim hours of frames.
  bool TooLong(long frames) const {
    return ClaimedGameSeconds(listedSeconds_, static_cast<long>(replay_.frames.size()), frames,
                              replay_.header.dt) >
           kLongestGameSeconds + 1e-6;  // sums of 1/60 round up
  }

  Replay replay_;
  bool ended_ = false, sawLevel_ = false, sawSeed_ = false, sawDt_ = false, sawAds_ = false;
  long lastFrame_ = 0;
  double listedSeconds_ = 0;  // the game time of the frames so far that have a line of their own
  std::string longest_;       // the longest a game lasts, as the errors show it
};

// The format of the first line, "zigbeat replay N", or why it is refused.
std::optional<int> ReadFormatLine(const std::string& line, std::string& why) {
  long format = 0;
  if (line.rfind("zigbeat replay ", 0) != 0 || !ReadLong(line.substr(15), format) || format < 1) {
    why = "not a replay file (its first line should read 'zigbeat replay " +
          std::to_string(kReplayFormat) + "')";
    return std::nullopt;
  }
  if (format > kReplayFormat) {
    why = "replay format " + std::to_string(format) + " is newer than this game reads (" +
          std::to_string(kReplayFormat) + "); play it with a newer zigbeat";
    return std::nullopt;
  }
  return static_cast<int>(format);
}

// The replay's lines, one at a time, from `nextLine` (false at the end of the text). Reading
// stops at the first fault, so a bad file is refused without being read to its end.
std::optional<Replay> ParseReplayLines(const std::function<bool(std::string&)>& nextLine,
                                       const std::string& name, std::string& error) {
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    error = name + ":" + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  auto next = [&] {
    if (!nextLine(line)) return false;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };

  if (!next()) {
    error = name + ": empty, not a replay file";
    return std::nullopt;
  }
  std::string why;
  const std::optional<int> format = ReadFormatLine(line, why);
  if (!format) return fail(why);
  ReplayRecords records(*format);
  while (next()) {
    if (line.empty()) continue;
    if (auto refused = records.Read(line)) return fail(*refused);
  }
  if (auto unfinished = records.Unfinished()) {
    error = name + ": " + *unfinished;
    return std::nullopt;
  }
  return records.Take();
}

}  // namespace

std::optional<Replay> ParseReplay(const std::string& text, const std::string& name,
                                  std::string& error) {
  std::istringstream lines(text);
  return ParseReplayLines([&](std::string& line) { return !!std::getline(lines, line); }, name,
                          error);
}

std::optional<Replay> ReadReplay(const std::filesystem::path& file, std::string& error) {
  LineReader in(file, kMaxReplayBytes);
  std::optional<Replay> replay =
      ParseReplayLines([&](std::string& line) { return in.Next(line); }, file.string(), error);
  // A fault of the file itself (unreadable, too large) says so, not what its cut-off text
  // looked like.
  if (!in.ok()) {
    error = file.string() + ": cannot be read (" + in.error() + ")";
    return std::nullopt;
  }
  return replay;
}

std::filesystem::path MapFileOf(const std::filesystem::path& assets,
                                const std::filesystem::path& playerLevels, int id) {
  const std::string name = "Maps/" + std::to_string(id);
  TemplateLibrary library(assets);
  library.SetPlayerFolder(playerLevels, /*saveThere=*/false);
  return library.FileFor(name);
}

std::string FileHash(const std::filesystem::path& file) {
  std::string bytes, why;
  if (!ReadWholeFile(file, kMaxTemplateBytes, bytes, why)) return "";
  uint64_t hash = 1469598103934665603ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

}  // namespace zb
