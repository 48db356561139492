// Outputs the player asks for (a replay, a screenshot, a map picture) go to a new file and
// are renamed into place: they replace only a file of their own kind, never the progress
// store, never what a symbolic link points to, and a failed write leaves the target as it was.
#include "platform/file_write.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

const std::string kReplay = "zigbeat replay 1\ngame 0.1.0\n";
const std::string kStore = std::string("SQLite format 3\0", 16) + "pages";

class FileWriteTest : public ::testing::Test {
 protected:
  fs::path Put(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Nothing but the named files: no new file was left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A folder of its own: the same test may run at once in another build of the tree.
  test::TempDir temp_{"zb-file-write"};
  const fs::path dir = temp_.path();
};

TEST_F(FileWriteTest, WritesANewFileAndReplacesOneOfItsKind) {
  std::string error;
  ASSERT_TRUE(WriteOutputFile(dir / "run.replay", kReplayOutput, kReplay + "end\n", error))
      << error;
  EXPECT_EQ(Read(dir / "run.replay"), kReplay + "end\n");
  ASSERT_TRUE(WriteOutputFile(dir / "run.replay", kReplayOutput, kReplay, error)) << error;
  EXPECT_EQ(Read(dir / "run.replay"), kReplay);
  // An empty file holds nothing to lose.
  Put("empty.png", "");
  EXPECT_TRUE(WriteOutputFile(dir / "empty.png", kPngOutput, "\x89PNG\r\n\x1a\nrest", error));
  EXPECT_EQ(Names(), (std::vector<std::string>{"empty.png", "run.replay"}));
}

TEST_F(FileWriteTest, RefusesToReplaceAnythingElse) {
  const fs::path store = Put("progress.db", kStore);
  const fs::path notes = Put("notes.txt", "my notes");
  const fs::path picture = Put("shot.png", "\x89PNG\r\n\x1a\nold");
  fs::create_directory(dir / "folder");
  fs::create_symlink(notes, dir / "link.replay");
  const fs::path replayStore = Put("kept.replay", kReplay);
  struct Case {
    const char* what;
    fs::path target;
    OutputKind kind;
    const char* reason;
  };
  const Case cases[] = {
      {"the store under a replay", store, kReplayOutput, "holds something other than a replay"},
      {"a text under a picture", notes, kPngOutput, "holds something other than a PNG picture"},
      {"a picture under a replay", picture, kReplayOutput, "other than a replay"},
      {"a folder", dir / "folder", kReplayOutput, "it is a folder"},
      {"a symbolic link", dir / "link.replay", kReplayOutput, "it is a symbolic link"},
      {"a device", "/dev/null", kPngOutput, "not a regular file"},
      {"a file to keep, whatever it holds", replayStore, kReplayOutput, "the progress store"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteOutputFile(c.target, c.kind, kReplay, error, {replayStore})) << c.what;
    EXPECT_NE(error.find(c.target.string()), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_EQ(Read(store), kStore);
  EXPECT_EQ(Read(notes), "my notes");
  EXPECT_EQ(Read(picture), "\x89PNG\r\n\x1a\nold");
  EXPECT_TRUE(fs::is_symlink(dir / "link.replay"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "kept.replay", "link.replay", "notes.txt",
                                               "progress.db", "shot.png"}));
}

TEST_F(FileWriteTest, AnOutputNotCommittedLeavesTheTargetAsItWas) {
  const fs::path target = Put("run.replay", kReplay + "old\n");
  {
    OutputFile out(target, kReplayOutput);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_TRUE(out.Write(kReplay + "new, cut short"));
  }
  EXPECT_EQ(Read(target), kReplay + "old\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"run.replay"}));
}

// A full disk, made with a file size limit: the write fails, the target keeps its bytes and
// no new file is left behind.
TEST_F(FileWriteTest, AFailedWriteIsReportedAndLeavesTheTarget) {
  const fs::path target = Put("run.replay", kReplay + "old\n");
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool written =
      WriteOutputFile(target, kReplayOutput, kReplay + std::string(100000, 'x'), error);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find(target.string() + ": cannot be written"), std::string::npos) << error;
  EXPECT_EQ(Read(target), kReplay + "old\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"run.replay"}));
}

TEST_F(FileWriteTest, AFolderThatIsNotThereIsOneReason) {
  std::string error;
  EXPECT_FALSE(WriteOutputFile(dir / "no" / "run.replay", kReplayOutput, kReplay, error));
  EXPECT_NE(error.find("cannot make a file in"), std::string::npos) << error;
}

}  // namespace
}  // namespace zb
