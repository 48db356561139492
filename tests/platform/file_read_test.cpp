// Reading files a player may hand the game: regular files only, within a size limit, so a
// pipe or a device gives one reason instead of a hang or a flood of memory.
#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

class FileReadTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  fs::path Fifo() {
    const fs::path fifo = dir / "pipe";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    return fifo;
  }
  // A folder of its own: the same test may run at once in another build of the tree.
  test::TempDir temp_{"zb-file-read"};
  const fs::path dir = temp_.path();
};

TEST_F(FileReadTest, ReadsARegularFileWholeUpToItsLimit) {
  const std::string text = std::string("line one\nline two\0three", 23);
  std::string got, error;
  ASSERT_TRUE(ReadWholeFile(Write("a.json", text), text.size(), got, error)) << error;
  EXPECT_EQ(got, text);
  EXPECT_TRUE(ReadWholeFile(Write("empty", ""), 10, got, error));
  EXPECT_EQ(got, "");
}

// Each of these would hang on open or read, fill the memory, or read a folder as empty.
TEST_F(FileReadTest, RefusesWhatIsNotARegularFileOfAllowedSize) {
  struct Case {
    const char* what;
    fs::path file;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"missing", dir / "none.json", "No such file or directory"},
      {"folder", dir, "it is a folder"},
      {"pipe with no writer", Fifo(), "not a regular file"},
      {"endless device", "/dev/zero", "not a regular file"},
      {"one byte too many", Write("big", std::string(1025, 'x')), "larger than 1024 bytes"},
  };
  for (const Case& c : cases) {
    std::string text = "left over", error;
    EXPECT_FALSE(ReadWholeFile(c.file, 1024, text, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(text.empty()) << c.what;

    LineReader lines(c.file, 1024);
    std::string line;
    EXPECT_FALSE(lines.Next(line)) << c.what;
    EXPECT_FALSE(lines.ok()) << c.what;
    EXPECT_NE(lines.error().find(c.reason), std::string::npos) << c.what << ": " << lines.error();
  }
}

TEST_F(FileReadTest, LimitsAreGivenInMegabytes) {
  const fs::path file = Write("big", std::string(kMebibyte + 1, 'x'));
  std::string text, error;
  EXPECT_FALSE(ReadWholeFile(file, kMebibyte, text, error));
  EXPECT_EQ(error, "larger than 1 MB");
}

TEST_F(FileReadTest, LineReaderGivesEachLineAndTheLastOneWithoutANewline) {
  // Lines longer than the reader's chunks, and an empty line, come back whole.
  const std::string longLine(200000, 'a');
  const fs::path file = Write("lines", "first\n\n" + longLine + "\nlast");
  LineReader lines(file, 1 << 20);
  std::vector<std::string> got;
  for (std::string line; lines.Next(line);) got.push_back(line);
  EXPECT_TRUE(lines.ok()) << lines.error();
  EXPECT_EQ(got, (std::vector<std::string>{"first", "", longLine, "last"}));
}

TEST_F(FileReadTest, LineReaderStopsAtTheLimitEvenForAFileThatGrows) {
  const fs::path file = Write("grows", "a\nb\n");
  LineReader lines(file, 10);
  std::string line;
  ASSERT_TRUE(lines.Next(line));
  // Written after the size check at open: the limit still holds for what is read.
  std::ofstream(file, std::ios::app) << std::string(100, 'c') << "\n";
  while (lines.Next(line)) {
  }
  EXPECT_FALSE(lines.ok());
  EXPECT_EQ(lines.error(), "larger than 10 bytes");
}

}  // namespace
}  // namespace zb
