#include "app/replay_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "platform/file_read.h"
#include "platform/input_replay.h"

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

// The replay's lines, one at a time, from `nextLine` (false at the end of the text). Reading
// stops at the first fault, so a bad file is refused without being read to its end.
std::optional<Replay> ParseReplayLines(const std::function<bool(std::string&)>& nextLine,
                                       const std::string& name, std::string& error) {
  Replay replay;
  ReplayHeader& h = replay.header;
  std::string line;
  int lineNo = 0;
  bool ended = false, sawLevel = false, sawSeed = false, sawDt = false, sawAds = false;
  long lastFrame = 0;
  // The game time of the frames so far that have a line of their own.
  double listedSeconds = 0;
  auto fail = [&](const std::string& why) {
    error = name + ":" + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  // A game no longer than a level can last: else a short file could claim hours of frames.
  auto tooLong = [&](long frames) {
    return ClaimedGameSeconds(listedSeconds, static_cast<long>(replay.frames.size()), frames,
                              h.dt) > kLongestGameSeconds + 1e-6;  // sums of 1/60 round up
  };
  char longest[64];
  std::snprintf(longest, sizeof longest, "%.0f s", kLongestGameSeconds);

  if (!nextLine(line)) {
    error = name + ": empty, not a replay file";
    return std::nullopt;
  }
  lineNo = 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  {
    long format = 0;
    if (line.rfind("zigbeat replay ", 0) != 0 || !ReadLong(line.substr(15), format) || format < 1)
      return fail("not a replay file (its first line should read 'zigbeat replay " +
                  std::to_string(kReplayFormat) + "')");
    if (format > kReplayFormat)
      return fail("replay format " + std::to_string(format) + " is newer than this game reads (" +
                  std::to_string(kReplayFormat) + "); play it with a newer zigbeat");
    h.format = static_cast<int>(format);
  }

  while (nextLine(line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (ended) return fail("text after the end line");
    const auto [word, rest] = Split(line);
    if (!word.empty() && word[0] >= '0' && word[0] <= '9') {
      if (!sawLevel || !sawSeed || !sawDt || !sawAds)
        return fail("a frame before the header's level, seed, dt and ads lines");
      ReplayFrame f;
      const auto [dtText, words] = Split(rest);
      if (!ReadLong(word, f.frame) || f.frame < 1) return fail("bad frame number '" + word + "'");
      if (f.frame <= lastFrame)
        return fail("frame " + word + " comes after frame " + std::to_string(lastFrame));
      if (!ReadSeconds(dtText, f.dt)) return fail("frame " + word + " has no frame time");
      if (tooLong(f.frame))
        return fail("frame " + word + " lies past the longest a game lasts (" + longest + ")");
      std::string why;
      Input scratch;
      if (!ApplyFrameInput(words, scratch, why)) return fail("frame " + word + ": " + why);
      f.words = words;
      lastFrame = f.frame;
      listedSeconds += f.dt;
      replay.frames.push_back(std::move(f));
    } else if (word == "game") {
      h.game = rest;
    } else if (word == "level") {
      long level;
      if (!ReadLong(rest, level) || level < 1 || level > 1000000)
        return fail("bad level '" + rest + "'");
      h.level = static_cast<int>(level);
      sawLevel = true;
    } else if (word == "seed") {
      if (!ReadU64(rest, h.seed)) return fail("bad seed '" + rest + "'");
      sawSeed = true;
    } else if (word == "dt") {
      const auto [mode, seconds] = Split(rest);
      if ((mode != "fixed" && mode != "window") || !ReadSeconds(seconds, h.dt))
        return fail("the dt line reads 'dt fixed SECONDS' or 'dt window SECONDS'");
      h.windowed = mode == "window";
      sawDt = true;
    } else if (word == "ads") {
      if (rest != "off" && rest != "fill" && rest != "nofill" && rest != "offline")
        return fail("ads '" + rest + "': the ads line reads off, fill, nofill or offline");
      h.ads = rest;
      sawAds = true;
    } else if (word == "autoplay") {
      if (rest != "on" && rest != "off") return fail("autoplay is on or off");
      h.autoplay = rest == "on";
    } else if (word == "map") {
      h.mapHash = rest;
    } else if (word == "store") {
      const auto [valueText, key] = Split(rest);
      char* end = nullptr;
      errno = 0;
      const long value = std::strtol(valueText.c_str(), &end, 10);
      if (valueText.empty() || *end != '\0' || errno || value < INT32_MIN || value > INT32_MAX ||
          key.empty())
        return fail("the store line reads 'store VALUE KEY'");
      h.store.emplace_back(key, static_cast<int32_t>(value));
    } else if (word == "end") {
      const auto [countText, json] = Split(rest);
      if (!ReadLong(countText, replay.frameCount))
        return fail("the end line reads 'end FRAMES {...}'");
      // A file cut inside its last line loses the JSON's closing brace.
      if (json.size() < 2 || json.front() != '{' || json.back() != '}')
        return fail("truncated: the end line's JSON is cut off");
      if (replay.frameCount < lastFrame)
        return fail("the end line counts " + countText + " frames but frame " +
                    std::to_string(lastFrame) + " was recorded");
      if (tooLong(replay.frameCount))
        return fail("the end line counts " + countText +
                    " frames, more than the longest a game lasts (" + longest + ")");
      replay.json = json;
      ended = true;
    } else {
      return fail("unknown record '" + word + "'");
    }
  }
  if (!ended) {
    error = name + ": truncated: no end line" +
            (lastFrame ? " after frame " + std::to_string(lastFrame) : std::string()) +
            " (the recording stopped early)";
    return std::nullopt;
  }
  return replay;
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
