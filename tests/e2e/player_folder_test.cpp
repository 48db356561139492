// The player's levels folder shared by several games at once, each import a process of the
// game's own program: imports racing into one folder keep every level, an import waits while
// another game holds the folder's lock, and an import killed half-way leaves a staging
// folder that the next start of the game clears.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "import/player_levels.h"
#include "menu/my_songs.h"
#include "platform/child_process.h"
#include "platform/inside_folder.h"
#include "temp_dir.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = ZIGBEAT_TEST_ASSETS;

std::vector<std::string> ImportCommand(const fs::path& data, const fs::path& song) {
  return {ZIGBEAT_GAME,  "--assets", kAssets.string(), "--data-dir",
          data.string(), "--import", song.string(),    "--again"};
}

// Polls until `done` holds, for at most `seconds`.
bool WaitFor(const std::function<bool()>& done, double seconds = 240) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// One import in a process of its own, its output lines kept.
struct ImportRun {
  ChildProcess process;
  std::vector<std::string> out, err;
  bool Start(const std::vector<std::string>& command) {
    std::string error;
    const bool started = process.Start(command, error);
    EXPECT_TRUE(started) << error;
    return started;
  }
  bool Poll() {
    process.Poll(out, err);
    return process.finished();
  }
  int ImportedId() const {
    for (const std::string& line : out)
      if (ReadImportLine(line).kind == ImportLine::Kind::kImported) return ReadImportLine(line).id;
    return 0;
  }
  std::string Said() const {
    std::string all;
    for (const std::string& l : out) all += l + "\n";
    for (const std::string& l : err) all += l + "\n";
    return all;
  }
};

TEST(PlayerFolderTest, ImportsRacingIntoOneFolderKeepEveryLevel) {
  test::TempDir data("zigbeat-race");
  const fs::path song = kAssets / "Musics" / "1.ogg";
  std::set<int> ids;
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ImportRun a, b;
    ASSERT_TRUE(a.Start(ImportCommand(data.path(), song)));
    ASSERT_TRUE(b.Start(ImportCommand(data.path(), song)));
    ASSERT_TRUE(WaitFor([&] { return a.Poll() & b.Poll(); }));
    ASSERT_EQ(a.process.exitCode(), 0) << a.Said();
    ASSERT_EQ(b.process.exitCode(), 0) << b.Said();
    EXPECT_NE(a.ImportedId(), b.ImportedId()) << a.Said() << b.Said();
    ids.insert(a.ImportedId());
    ids.insert(b.ImportedId());
    const std::vector<PlayerLevel> listed = PlayerLevelStore(data.path(), kAssets).List();
    std::set<int> listedIds;
    for (const PlayerLevel& level : listed) listedIds.insert(level.id);
    // Each import keeps its song's three maps.
    EXPECT_EQ(listed.size(), static_cast<size_t>(2 * 3 * round));
    for (int id : ids) EXPECT_TRUE(listedIds.count(id)) << "every import's level is in the catalogue";
    const fs::path folder = PlayerLevelStore::FolderIn(data.path());
    for (int id : ids) {
      EXPECT_TRUE(fs::exists(folder / "Maps" / (std::to_string(id) + ".json"))) << id;
      EXPECT_TRUE(fs::exists(folder / "Musics" / (std::to_string(id) + ".ogg"))) << id;
    }
  }
}

// Whether process `pid` waits for the flock of `file` (the kernel's table of locks).
bool WaitsForLock(pid_t pid, const fs::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("-> FLOCK") != std::string::npos &&
        line.find(" " + std::to_string(pid) + " ") != std::string::npos &&
        line.find(inode) != std::string::npos)
      return true;
  return false;
}

// Another game holds the folder (a removal, an authoring save): the import waits for it
// before it chooses its id and keeps its level, and then keeps it.
TEST(PlayerFolderTest, AnImportWaitsForTheGameThatHoldsTheFolder) {
  test::TempDir data("zigbeat-lock");
  const fs::path folder = PlayerLevelStore::FolderIn(data.path());
  std::string error;
  std::optional<InsideFolder> levels = InsideFolder::Open(folder, true, error);
  ASSERT_TRUE(levels) << error;
  std::optional<FolderLock> held = levels->Lock(error);
  ASSERT_TRUE(held) << error;
  ImportRun run;
  ASSERT_TRUE(run.Start(ImportCommand(data.path(), kAssets / "Musics" / "2.ogg")));
  ASSERT_TRUE(WaitFor([&] {
    run.Poll();
    return WaitsForLock(run.process.pid(), folder / InsideFolder::kLockFile) ||
           run.process.finished();
  }));
  ASSERT_FALSE(run.process.finished()) << run.Said();
  EXPECT_TRUE(PlayerLevelStore(data.path(), kAssets).List().empty());
  EXPECT_FALSE(fs::exists(folder / "Maps")) << "nothing is moved in while the lock is held";
  held.reset();
  ASSERT_TRUE(WaitFor([&] { return run.Poll(); }));
  EXPECT_EQ(run.process.exitCode(), 0) << run.Said();
  EXPECT_EQ(PlayerLevelStore(data.path(), kAssets).List().size(), 3u);
}

// An import killed as it works leaves its staging folder; the next start of the game clears
// it (its process is gone), and a staging folder of an import still running is left alone.
TEST(PlayerFolderTest, AKilledImportsFolderIsClearedByTheNextStart) {
  test::TempDir data("zigbeat-killed");
  const fs::path folder = PlayerLevelStore::FolderIn(data.path());
  auto staging = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().filename().string().rfind(".import-", 0) == 0)
        names.push_back(e.path().filename().string());
    return names;
  };
  ImportRun run;
  ASSERT_TRUE(run.Start(ImportCommand(data.path(), kAssets / "Musics" / "3.ogg")));
  ASSERT_TRUE(WaitFor([&] {
    run.Poll();
    return !staging().empty() || run.process.finished();
  }));
  ASSERT_FALSE(run.process.finished()) << run.Said();
  const std::vector<std::string> left = staging();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".import-" + std::to_string(run.process.pid()) + "-", 0), 0u);
  kill(run.process.pid(), SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return run.Poll(); }));
  EXPECT_EQ(staging(), left) << "a killed import leaves its folder";

  // A staging folder whose import runs: this test process, holding its running mark.
  const std::string running = ".import-" + std::to_string(getpid()) + "-1";
  fs::create_directories(folder / running);
  std::string error;
  std::optional<InsideFolder> mine = InsideFolder::Open(folder / running, false, error);
  ASSERT_TRUE(mine) << error;
  std::optional<FolderLock> mark = mine->TryLock(".running");
  ASSERT_TRUE(mark);

  ImportRun start;
  ASSERT_TRUE(start.Start({ZIGBEAT_GAME, "--assets", kAssets.string(), "--data-dir",
                           data.path().string(), "--headless", "--frames", "2"}));
  ASSERT_TRUE(WaitFor([&] { return start.Poll(); }));
  EXPECT_EQ(start.process.exitCode(), 0) << start.Said();
  EXPECT_EQ(staging(), std::vector<std::string>{running});
  EXPECT_TRUE(PlayerLevelStore(data.path(), kAssets).List().empty());
}

}  // namespace
}  // namespace zb
