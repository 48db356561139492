// zigbeat-build-maps: from assets/songs/ID.json (the level descriptors) and the tap lists
// that zigbeat-compose wrote (assets/taps/ID.json and ID.taps), writes the level file
// assets/levels.json and lays every level's map, assets/Maps/ID.json, by running the
// game's batch authoring. Same descriptors and taps, same files.
//
//   zigbeat-build-maps [--assets DIR] [--game PATH] [--dt SECONDS] [--jobs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/file_read.h"
#include "platform/file_write.h"

// Works in two phases. On one thread, main reads and checks the descriptors with their tap lists
// and stops at the first error, so a bad input leaves levels.json untouched. Once that file is
// replaced, a pool of threads runs one game process per level, and each process gets the same
// assets folder and so finds the new file there. The threads share a counter for the next level
// and a failure count, both under one mutex. A level that fails does not stop the others, but it
// turns the exit code to 1.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The descriptor gives id, name, speed, type and price; strLine and taps come from the taps
// folder, looked up by the id.
struct Level {
  int id = 0;
  std::string name;
  double speed = 0;
  int type = 0;
  int price = 0;
  std::string strLine;
  fs::path taps;
};

// Fills out only on success; on failure error names the file and the cause, ready to print.
bool ReadJson(const fs::path& file, json& out, std::string& error) {
  std::string text, why;
  if (!zb::ReadWholeFile(file, zb::kMaxLevelFileBytes, text, why)) {
    error = file.string() + ": cannot be read (" + why + ")";
    return false;
  }
  try {
    out = json::parse(text);
  } catch (const json::parse_error& e) {
    error = file.string() + ": not valid JSON: " + e.what();
    return false;
  }
  return true;
}

// Reads one descriptor and its tap list; an error names the file and the field.
bool ReadLevel(const fs::path& assets, const fs::path& descriptor, Level& level,
               std::string& error) {
  json d;
  if (!ReadJson(descriptor, d, error)) return false;
  // Returns a pointer into d, so the result is valid only while d lives. A descriptor that is not
  // a JSON object finds no key and is reported as lacking "id".
  auto field = [&](const char* key, auto check, const char* what) -> const json* {
    auto it = d.find(key);
    if (it == d.end() || !check(*it)) {
      error = descriptor.string() + ": field \"" + key + "\" " +
              (it == d.end() ? "is missing" : "must be ") + (it == d.end() ? "" : what);
      return nullptr;
    }
    return &*it;
  };
  // A value written 3.0 parses as a float and fails this check, while isNum takes both 3 and 3.0.
  auto isInt = [](const json& j) { return j.is_number_integer(); };
  auto isNum = [](const json& j) { return j.is_number(); };
  auto isStr = [](const json& j) { return j.is_string(); };
  // Each lookup runs only if the one before succeeded, so error keeps the first bad field and a
  // non-null price means all five are good.
  const json *id = field("id", isInt, "a whole number"),
             *name = id ? field("name", isStr, "a string") : nullptr;
  const json* speed = name ? field("speed", isNum, "a number") : nullptr;
  const json* type = speed ? field("type", isInt, "a whole number") : nullptr;
  const json* price = type ? field("price", isInt, "a whole number") : nullptr;
  if (!price) return false;
  level.id = id->get<int>();
  level.name = name->get<std::string>();
  level.speed = speed->get<double>();
  level.type = type->get<int>();
  level.price = price->get<int>();
  fs::path tapsJson = assets / "taps" / (std::to_string(level.id) + ".json");
  json t;
  if (!ReadJson(tapsJson, t, error)) {
    error += " (run zigbeat-compose first)";
    return false;
  }
  // The contains test comes first because operator[] on a mutable json object would insert a
  // missing key, and on an array it would throw.
  if (!t.contains("strLine") || !t["strLine"].is_string()) {
    error = tapsJson.string() + ": field \"strLine\" is missing";
    return false;
  }
  level.strLine = t["strLine"].get<std::string>();
  level.taps = assets / "taps" / (std::to_string(level.id) + ".taps");
  // Checked now, though only the game opens the list, so that a missing one stops the run before
  // anything is written.
  if (!fs::exists(level.taps)) {
    error = level.taps.string() + ": no tap list (run zigbeat-compose first)";
    return false;
  }
  return true;
}

// The level file: the level string split in five (only the joined string matters).
std::string LevelFile(const std::vector<Level>& levels) {
  json list = json::array();
  for (const Level& l : levels) {
    json o;
    o["id"] = l.id;
    o["name"] = l.name;
    o["speed"] = l.speed;
    o["type"] = l.type;
    o["price"] = l.price;
    size_t n = l.strLine.size(), at = 0;
    for (int k = 0; k < 5; ++k) {
      // The first n % 5 parts take one character more: 13 characters split into 3, 3, 3, 2, 2.
      // With fewer than five, the last parts are empty, as substr accepts a start equal to the
      // length.
      size_t len = n / 5 + (static_cast<size_t>(k) < n % 5 ? 1 : 0);
      o["line_" + std::to_string(k + 1)] = l.strLine.substr(at, len);
      at += len;
    }
    list.push_back(o);
  }
  return json{{"Level", list}}.dump(2) + "\n";
}

// Runs the game's batch authoring for one level; returns its exit code and output.
int RunAuthoring(const std::string& game, const fs::path& assets, const Level& level, double dt,
                 std::string& output) {
  // The process id keeps two runs of the tool apart, and the level id keeps this run's threads
  // apart.
  fs::path dataDir = fs::temp_directory_path() / ("zigbeat-build-maps-" + std::to_string(getpid()) +
                                                  "-" + std::to_string(level.id));
  fs::path log = dataDir / "out.txt";
  fs::create_directories(dataDir);
  std::vector<std::string> args = {game,         "--headless",
                                   "--assets",   assets.string(),
                                   "--author",   std::to_string(level.id),
                                   "--taps",     level.taps.string(),
                                   "--dt",       std::to_string(dt),
                                   "--data-dir", dataDir.string(),
                                   "--seed",     "1"};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn; the
  // null entry ends the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in this order: standard output goes to the log first, then
  // standard error is made a copy of it, so both share one file and one write position.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  int rc = posix_spawn(&pid, game.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    output = "cannot start " + game;
    return 127;
  }
  int status = 0;
  // Blocks this thread until the game ends, so the log is complete when it is read.
  waitpid(pid, &status, 0);
  // The game's own log of one level: a few lines.
  std::string why;
  zb::ReadWholeFile(log, zb::kMaxScriptBytes, output, why);
  std::error_code ec;
  // With an error code given, a failed clean-up does not throw and leaves the level's result as it
  // is.
  fs::remove_all(dataDir, ec);
  // A game ended by a signal has no exit code; 128 stands in for it and counts as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// To stderr after a wrong command line; to stdout, with what each option does, for --help.
void Usage(std::FILE* to, const fs::path& assets, const std::string& game) {
  std::fprintf(
      to, "usage: zigbeat-build-maps [--assets DIR] [--game PATH] [--dt SECONDS] [--jobs N]\n");
  if (to == stderr) return;
  std::fprintf(to,
               "\n"
               "Writes DIR/levels.json from the level descriptors DIR/songs/ID.json and lays each\n"
               "level's map, DIR/Maps/ID.json, with the game's batch authoring on the tap lists\n"
               "that zigbeat-compose wrote (DIR/taps).\n"
               "\n"
               "  --assets DIR    the assets folder (default %s)\n"
               "  --game PATH     the game that lays the maps (default %s)\n"
               "  --dt SECONDS    the authoring's frame time (default 0.001)\n"
               "  --jobs N        levels laid at once (default: one per CPU)\n"
               "  --help          this text\n",
               assets.c_str(), game.c_str());
}

// A number option's value, or nothing after one line naming the option and the value.
template <typename Number>
std::optional<Number> ParseNumber(const std::string& option, const std::string& text,
                                  Number lowest) {
  try {
    size_t used = 0;
    const Number n = std::is_integral_v<Number> ? static_cast<Number>(std::stoi(text, &used))
                                                : static_cast<Number>(std::stod(text, &used));
    // The whole text must be used: "12x" stops after 2 of 3 characters, and "2.5" read as an
    // integer after 1. NaN fails the comparison, infinity the isfinite test; empty or out-of-range
    // text throws and ends in the same message.
    if (used == text.size() && n >= lowest && std::isfinite(static_cast<double>(n))) return n;
  } catch (const std::exception&) {
  }
  std::fprintf(stderr, "zigbeat-build-maps: %s needs a number of at least %g, not \"%s\"\n",
               option.c_str(), static_cast<double>(lowest), text.c_str());
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path assets = ZIGBEAT_SOURCE_ASSETS;
#ifdef ZIGBEAT_GAME
  std::string game = ZIGBEAT_GAME;
#else
  std::string game = "zigbeat";
#endif
  double dt = 0.001;
  // hardware_concurrency may return 0 when the count is unknown.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  // A pass of its own, so help wins over any bad option, and the defaults it prints are not yet
  // changed by --assets or --game.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      Usage(stdout, assets, game);
      return 0;
    }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the value, so the loop's own step then passes over it.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zigbeat-build-maps: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--assets")
      assets = next();
    else if (a == "--game")
      game = next();
    else if (a == "--dt") {
      // The lower bound is the last of the six decimals std::to_string writes when RunAuthoring
      // passes the time on.
      const auto value = ParseNumber<double>(a, next(), 1e-6);
      if (!value) return 2;
      dt = *value;
    } else if (a == "--jobs") {
      const auto value = ParseNumber<int>(a, next(), 1);
      if (!value) return 2;
      jobs = static_cast<unsigned>(*value);
    } else {
      std::fprintf(stderr, "zigbeat-build-maps: unknown option '%s'\n", a.c_str());
      Usage(stderr, assets, game);
      return 2;
    }
  }

  std::vector<Level> levels;
  std::error_code ec;
  std::vector<fs::path> descriptors;
  // With ec, a missing folder gives an empty listing instead of an exception and ends in the
  // message below.
  for (auto& entry : fs::directory_iterator(assets / "songs", ec))
    if (entry.path().extension() == ".json") descriptors.push_back(entry.path());
  if (descriptors.empty()) {
    std::fprintf(stderr, "zigbeat-build-maps: no level descriptors in %s\n",
                 (assets / "songs").c_str());
    return 1;
  }
  for (auto& d : descriptors) {
    Level l;
    std::string error;
    if (!ReadLevel(assets, d, l, error)) {
      std::fprintf(stderr, "zigbeat-build-maps: %s\n", error.c_str());
      return 1;
    }
    levels.push_back(l);
  }
  // Directory order is unspecified; sorting makes the level file independent of it and prepares
  // the check of the ids.
  std::sort(levels.begin(), levels.end(),
            [](const Level& a, const Level& b) { return a.id < b.id; });
  // One comparison finds gaps, duplicates and a wrong start: ids 1, 2, 4 fail at place 3 with 4,
  // and ids 1, 2, 2 fail there with 2.
  for (size_t i = 0; i < levels.size(); ++i)
    if (levels[i].id != static_cast<int>(i) + 1) {
      std::fprintf(
          stderr,
          "zigbeat-build-maps: level ids must run 1, 2, 3... without gaps; found %d at place %zu\n",
          levels[i].id, i + 1);
      return 1;
    }
  if (std::string error; !zb::ReplaceFileWhole(assets / "levels.json", LevelFile(levels), error)) {
    std::fprintf(stderr, "zigbeat-build-maps: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote %s (%zu levels)\n", (assets / "levels.json").c_str(), levels.size());

  fs::create_directories(assets / "Maps", ec);
  std::mutex mutex;
  size_t next = 0;
  int failures = 0;
  auto worker = [&] {
    for (;;) {
      size_t i;
      {
        // Held just while a level is claimed; keeping it during the authoring would make the
        // levels run one after another.
        std::lock_guard lock(mutex);
        if (next >= levels.size()) return;
        i = next++;
      }
      std::string output;
      int rc = RunAuthoring(game, assets, levels[i], dt, output);
      // Taken again for the report, so that lines of different levels do not mix and failures is
      // counted correctly. The levels themselves need no lock, as nothing changes them by now.
      std::lock_guard lock(mutex);
      // One line per level: the batch authoring's summary is its last line.
      std::string summary = output.substr(0, output.find_last_not_of('\n') + 1);
      // "a\nb\n" is first trimmed to "a\nb" and then cut to "b". Where no newline is found, npos +
      // 1 wraps to 0 and the whole text stays.
      summary = summary.substr(summary.find_last_of('\n') + 1);
      if (summary.empty()) summary = "(no output)";
      std::printf("level %d \"%s\": %s\n", levels[i].id, levels[i].name.c_str(), summary.c_str());
      if (rc != 0) {
        std::fprintf(stderr, "zigbeat-build-maps: level %d failed (exit %d)\n", levels[i].id, rc);
        ++failures;
      }
      // Shows progress level by level even when standard output is a pipe or a file and would be
      // buffered.
      std::fflush(stdout);
    }
  };
  std::vector<std::thread> pool;
  // No more threads than levels: 8 jobs for 3 levels start 3.
  for (unsigned j = 0; j < std::min<size_t>(jobs, levels.size()); ++j) pool.emplace_back(worker);
  // The worker refers to main's local variables, so all threads must end before main returns, and
  // failures is read without the lock only after that.
  for (auto& t : pool) t.join();
  return failures ? 1 : 0;
}
