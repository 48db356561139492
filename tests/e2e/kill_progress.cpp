// Progress survives a killed process: a writer using the game's progress store, and the
// game itself while it boots, are killed with SIGKILL at random moments. After each kill
// the store file passes SQLite's integrity check, every write that had returned reads
// back, nothing is moved aside as corrupt, and the game's next start keeps every key.
// A second writer stores the game's groups of writes (a game's end with its record, a level
// purchase) through its data manager and is killed among them: each group is found whole or
// absent,
// and the diamond balance is exactly what the whole ones add up to.
// ZIGBEAT_KILL_TRIALS sets the number of kills (default 50); ZIGBEAT_KILL_SEED the seed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/records.h"
#include "kill_keys.h"
#include "platform/store/progress_store.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using killtest::kKeys;
namespace kt = killtest;

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "zigbeat-kill-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Starts `argv` with stdout on a pipe (when `out` is given) or on /dev/null.
pid_t Spawn(const std::vector<std::string>& args, int* out) {
  int fds[2] = {-1, -1};
  if (out && pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(out ? fds[1] : null, 1);
    dup2(null, 2);
    if (out) {
      close(fds[0]);
      close(fds[1]);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (out) {
    close(fds[1]);
    *out = fds[0];
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Reads one line from the pipe; false at its end.
bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c;
  for (;;) {
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

std::string IntegrityCheck(const fs::path& db) {
  sqlite3* handle = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
      result.clear();
      while (sqlite3_step(stmt) == SQLITE_ROW)
        result += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(handle);
  return result;
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

class KillTest : public ::testing::Test {
 protected:
  // What each key must hold: the last write that returned, or, for a write under way when
  // the kill came, that value or the one before.
  struct Expect {
    int32_t value = 0;
    std::optional<int32_t> inFlight;
  };

  void CheckStore(const std::string& when) {
    SCOPED_TRACE(when);
    const fs::path db = dir_.path() / "progress.db";
    ASSERT_EQ(IntegrityCheck(db), "ok");
    {
      auto store = OpenProgressStore(dir_.path());
      for (auto& [index, e] : expected_) {
        const int32_t got = store->GetInt(kKeys[index]);
        if (e.inFlight && got == *e.inFlight) e.value = got;
        EXPECT_EQ(got, e.value) << "key \"" << kKeys[index] << "\"";
        e.inFlight.reset();
      }
      EXPECT_EQ(store->GetInt("Key Open Game"), 1) << "the first run's marker is kept";
      CheckGroups(*store);
    }
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos)
          << entry.path() << ": the store was moved aside";
  }

  // A whole start of the game, left to finish.
  void StartGame(int frames) {
    pid_t pid = Spawn({ZIGBEAT_GAME, "--headless", "--frames", std::to_string(frames), "--seed",
                       "1", "--data-dir", dir_.path().string()},
                      nullptr);
    ASSERT_GT(pid, 0);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  // Runs the writer, kills it after a random number of writes and a random pause, and
  // replays what it said: the pipe holds every line it wrote before the kill.
  void KillWriter(std::mt19937& rng) {
    int out = -1;
    pid_t pid = Spawn({KILL_WRITER, dir_.path().string(), std::to_string(next_value_)}, &out);
    ASSERT_GT(pid, 0);
    const int acks = std::uniform_int_distribution<int>(0, 200)(rng);
    std::vector<std::string> said;
    std::string line;
    for (int seen = 0; seen < acks && ReadLine(out, line); said.push_back(line))
      if (line == "ok") ++seen;
    usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(rng));
    kill(pid, SIGKILL);
    Wait(pid);
    while (ReadLine(out, line)) said.push_back(line);
    close(out);

    std::optional<std::pair<int, int32_t>> pending;
    for (const std::string& l : said) {
      if (l == "ok") {
        if (pending) expected_[pending->first] = {pending->second, {}};
        pending.reset();
        ++acknowledged_;
        continue;
      }
      std::istringstream words(l);
      std::string set;
      int index = -1;
      int32_t value = 0;
      ASSERT_TRUE(words >> set >> index >> value) << "the writer said \"" << l << "\"";
      pending = {index, value};
      next_value_ = value + 1;
    }
    if (pending) expected_[pending->first].inFlight = pending->second;
  }

  // Runs the group writer from the next step on and kills it at a random moment.
  void KillGroupWriter(std::mt19937& rng) {
    int out = -1;
    pid_t pid =
        Spawn({KILL_WRITER, dir_.path().string(), std::to_string(nextGroup_), "groups"}, &out);
    ASSERT_GT(pid, 0);
    const int acks = std::uniform_int_distribution<int>(0, 60)(rng);
    std::vector<std::string> said;
    std::string line;
    for (int seen = 0; seen < acks && ReadLine(out, line); said.push_back(line))
      if (line == "ok" || line == "refused") ++seen;
    usleep(std::uniform_int_distribution<useconds_t>(0, 2000)(rng));
    kill(pid, SIGKILL);
    Wait(pid);
    while (ReadLine(out, line)) said.push_back(line);
    close(out);
    for (const std::string& l : said) {
      if (l == "ok" || l == "refused") {
        ASSERT_FALSE(groups_.empty()) << "an answer before any group";
        groups_.back().state = l == "ok" ? Group::Done : Group::Refused;
        continue;
      }
      std::istringstream words(l);
      std::string kind;
      int32_t step = -1;
      ASSERT_TRUE(words >> kind >> step && (kind == "end" || kind == "buy"))
          << "the group writer said \"" << l << "\"";
      groups_.push_back({kind == "end", step, Group::InFlight});
      ++groupsStarted_;
      nextGroup_ = step + 1;
    }
  }

  // Each group of the last run whole or absent (and whole once it had returned), and the
  // balance the sum of the whole ones.
  void CheckGroups(ProgressStore& store) {
    for (const Group& g : groups_) {
      SCOPED_TRACE((g.end ? "end " : "buy ") + std::to_string(g.step));
      const std::string level = std::to_string(kt::GroupLevel(g.step));
      if (g.end) {
        const int32_t percent = store.GetInt("Key Perfect" + level);
        const int32_t stars = store.GetInt("Key Star Level" + level);
        const bool whole = percent == kt::GroupPercent(g.step) && stars == kt::GroupStars(g.step);
        EXPECT_TRUE(whole || (percent == 0 && stars == 0))
            << "a game's end half stored: percent " << percent << ", stars " << stars;
        EXPECT_TRUE(whole || g.state == Group::InFlight) << "a stored game's end is missing";
        // The game's record is a row of its own table, in the same update.
        const std::vector<GameRecord> records = Records::Best(&store, kt::GroupLevel(g.step));
        EXPECT_EQ(records.size(), whole ? 1u : 0u) << "a game's record without its end, or twice";
        if (!records.empty()) {
          EXPECT_EQ(records[0].percent, kt::GroupPercent(g.step));
        }
        if (whole) balance_ += kt::GroupDiamonds(g.step);
      } else {
        const bool unlocked = store.GetInt("Key Lock Level" + level) == 1;
        if (g.state != Group::InFlight) {
          EXPECT_EQ(unlocked, g.state == Group::Done);
        }
        if (unlocked) balance_ -= kt::GroupPrice(g.step);
      }
    }
    groups_.clear();
    EXPECT_EQ(store.GetInt("Key Diamond"), balance_)
        << "the balance is not what the whole groups add up to: a group was cut";
    balance_ = store.GetInt("Key Diamond");  // one fault is reported once
  }

  void KillGame(std::mt19937& rng) {
    pid_t pid = Spawn({ZIGBEAT_GAME, "--headless", "--frames", "60", "--seed", "1", "--data-dir",
                       dir_.path().string()},
                      nullptr);
    ASSERT_GT(pid, 0);
    usleep(std::uniform_int_distribution<useconds_t>(0, 150000)(rng));
    kill(pid, SIGKILL);
    ++gameKills_;
    Wait(pid);
  }

  struct Group {
    bool end;  // a game's end, else a purchase
    int32_t step;
    enum { InFlight, Done, Refused } state;
  };

  ScratchDir dir_;
  std::vector<Group> groups_;
  int32_t nextGroup_ = 0;
  int64_t balance_ = 0;
  int groupsStarted_ = 0;
  std::map<int, Expect> expected_;
  int32_t next_value_ = 1;
  int acknowledged_ = 0;
  int gameKills_ = 0;
};

TEST_F(KillTest, ProgressSurvivesSigkillAtRandomMoments) {
  ASSERT_FALSE(dir_.path().empty());
  const int trials = EnvInt("ZIGBEAT_KILL_TRIALS", 50);
  const unsigned seed =
      static_cast<unsigned>(EnvInt("ZIGBEAT_KILL_SEED", static_cast<int>(time(nullptr))));
  RecordProperty("seed", static_cast<int>(seed));
  std::printf("kill test: %d trials, ZIGBEAT_KILL_SEED=%u\n", trials, seed);
  std::mt19937 rng(seed);

  // A first start, killed or not, ends with the first run's defaults in place.
  KillGame(rng);
  StartGame(5);
  CheckStore("after the first start");
  for (int trial = 0; trial < trials && !HasFatalFailure(); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial) + " of seed " + std::to_string(seed));
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0)
      KillGame(rng);
    else
      KillWriter(rng);
    CheckStore("after the kill");
    KillGroupWriter(rng);
    CheckStore("after a kill among groups of writes");
    if (trial % 5 == 4 || trial == trials - 1) {
      StartGame(5);
      CheckStore("after the next start");
    }
  }
  EXPECT_FALSE(expected_.empty()) << "the writer never got a write through";
  std::printf(
      "kill test: %d kills of the game, %d of the writer, %d writes read back; %d kills "
      "among %d groups of writes\n",
      gameKills_, trials + 1 - gameKills_, acknowledged_, trials, groupsStarted_);
}

}  // namespace
}  // namespace zb
