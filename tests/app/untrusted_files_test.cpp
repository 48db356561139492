// Files the player hands the game, and places the player asks it to write: a pipe or a
// device given as an input is one line, never a hang; an output replaces only a file of its
// own kind (never the progress store, never through a symbolic link) and a failed write
// exits 1; a result the store could not keep exits 1; --check-map survives a bad TMPDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/runner.h"
#include "platform/log.h"
#include "temp_dir.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class UntrustedFiles : public ::testing::Test {
 protected:
  Options Headless(long frames) const {
    Options o;
    o.headless = true;
    o.frames = frames;
    o.assets = ZIGBEAT_TEST_ASSETS;
    o.dataDir = (dir / "data").string();
    o.seed = 1;
    o.ads = "nofill";
    return o;
  }
  Options Play(long frames) const {
    Options o = Headless(frames);
    o.play = 1;
    return o;
  }
  // A store with the first-run defaults in it: the file a stray output must never replace.
  fs::path LiveStore() {
    EXPECT_EQ(RunGame(Headless(3)), 0);
    return dir / "data" / "progress.db";
  }
  // A folder of its own: the same test may run at once in another build of the tree.
  test::TempDir temp_{"zb-untrusted"};
  const fs::path dir = temp_.path();
};

TEST_F(UntrustedFiles, InputsThatAreNotRegularFilesGiveOneLine) {
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const fs::path& file : {pipe, fs::path("/dev/zero")}) {
    SCOPED_TRACE(file.string());
    Options script = Headless(5);
    script.script = file.string();
    Options taps = Headless(5);
    taps.author = 1;
    taps.taps = file.string();
    Options replay;
    replay.assets = ZIGBEAT_TEST_ASSETS;
    replay.replay = file.string();
    for (const Options& o : {script, taps, replay}) {
      LogCapture log;
      EXPECT_EQ(RunGame(o), 1);
      EXPECT_EQ(log.lines(), 1) << log.text();
      EXPECT_TRUE(log.Contains(file.string() + ": cannot be read (not a regular file"))
          << log.text();
    }
  }
}

TEST_F(UntrustedFiles, OutputsNeverReplaceTheStoreOrAnotherKindOfFile) {
  const fs::path store = LiveStore();
  const std::string storeBytes = Read(store);
  const fs::path notes = dir / "notes.txt";
  std::ofstream(notes) << "my notes";
  fs::create_symlink(notes, dir / "link.replay");
  fs::create_symlink(notes, dir / "link.png");

  struct Case {
    const char* what;
    Options options;
    const char* reason;
  };
  std::vector<Case> cases;
  for (const fs::path& target : {store, notes, dir / "link.replay"}) {
    Options record = Play(5);
    record.record = target.string();
    cases.push_back({"--record", record, "not replaced"});
  }
  for (const fs::path& target : {store, notes, dir / "link.png"}) {
    Options shot = Headless(2);
    shot.screenshot = target.string();
    cases.push_back({"--screenshot", shot, "not replaced"});
    Options map = Headless(1);
    map.headless = false;  // a map picture never opens a window
    map.renderMapId = 1;
    map.renderMapFile = target.string();
    cases.push_back({"--render-map", map, "not replaced"});
  }
  // A device accepts no new file beside it (and /dev/full would take none of the bytes).
  Options full = Play(5);
  full.record = "/dev/full";
  cases.push_back({"--record /dev/full", full, "/dev/full: not replaced"});
  Options fullShot = Headless(2);
  fullShot.screenshot = "/dev/full";
  cases.push_back({"--screenshot /dev/full", fullShot, "/dev/full: not replaced"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    EXPECT_EQ(RunGame(c.options), 1);
    EXPECT_TRUE(log.Contains(c.reason)) << log.text();
    EXPECT_EQ(log.lines(), 1) << log.text();
  }
  EXPECT_EQ(Read(store), storeBytes);
  EXPECT_EQ(Read(notes), "my notes");
  EXPECT_TRUE(fs::is_symlink(dir / "link.replay"));
  // The store still opens as the player's: the next start finds its progress.
  EXPECT_EQ(RunGame(Headless(3)), 0);
  EXPECT_FALSE(fs::exists(dir / "data" / "progress.db.corrupt"));
  for (const auto& entry : fs::directory_iterator(dir / "data"))
    EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos);
}

TEST_F(UntrustedFiles, OutputsReplaceAFileOfTheirOwnKind) {
  Options record = Play(5);
  record.record = (dir / "run.replay").string();
  std::ofstream(*record.record) << "zigbeat replay 1\nan older game\n";
  ASSERT_EQ(RunGame(record), 0);
  EXPECT_EQ(Read(*record.record).rfind("zigbeat replay 1\ngame ", 0), 0u);
  EXPECT_NE(Read(*record.record).find("\nend 5 "), std::string::npos);

  Options shot = Headless(2);
  shot.screenshot = (dir / "shot.png").string();
  std::ofstream(*shot.screenshot) << "\x89PNG\r\n\x1a\nan older picture";
  ASSERT_EQ(RunGame(shot), 0);
  EXPECT_GT(fs::file_size(*shot.screenshot), 1000u);
  // Only the outputs themselves: nothing left beside them.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"data", "run.replay", "shot.png"}));
}

// The data folder is a file: no store can be opened, and the game's writes are lost.
TEST_F(UntrustedFiles, APlayWhoseResultCannotBeSavedExitsOneAfterItsLine) {
  std::ofstream(dir / "data") << "not a folder";
  LogCapture log;
  testing::internal::CaptureStdout();
  const int code = RunGame(Play(30));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out.rfind("{\"level\":1,", 0), 0u) << out;
  EXPECT_TRUE(log.Contains("the game's result could not be saved")) << log.text();
}

TEST_F(UntrustedFiles, CheckMapWithAnUnusableTmpdirUsesAPrivateFolderElsewhere) {
  std::ofstream(dir / "tmp-file") << "not a folder";
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  for (const fs::path& tmpdir : {dir / "tmp-file", dir / "missing", fs::path("relative")}) {
    SCOPED_TRACE(tmpdir.string());
    setenv("TMPDIR", tmpdir.c_str(), 1);
    Options o = Headless(3);
    o.checkMap = 1;
    LogCapture log;
    testing::internal::CaptureStdout();
    RunGame(o);  // 1: three frames leave the level unfinished
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "level 1: unfinished after 3 frames\n");
    EXPECT_TRUE(log.Contains("cannot hold the checks' stores")) << log.text();
    EXPECT_TRUE(log.Contains("using /tmp")) << log.text();
    EXPECT_FALSE(fs::exists("relative")) << "nothing written in the current folder";
    EXPECT_FALSE(fs::exists("1"));
  }
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
}  // namespace zb
