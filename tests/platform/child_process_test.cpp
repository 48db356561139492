// A child's standard input: the lines the game writes reach it, its end of input is the
// game closing it, and a child that has gone never takes the game down with it (SIGPIPE).
// Its output comes back line for line, its last one with no empty line after it.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace zb {
namespace {

// Polls until the child has ended (a generous deadline: a loaded machine starts slowly).
bool Ended(ChildProcess& child, std::vector<std::string>& out) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::vector<std::string> err;
  while (std::chrono::steady_clock::now() < deadline) {
    child.Poll(out, err);
    if (child.finished()) return true;
    std::this_thread::yield();
  }
  return false;
}

TEST(ChildProcessTest, ALineWrittenIsReadAndClosingIsTheEndOfInput) {
  ChildProcess child;
  std::string error;
  // Echoes each line it reads, then says when its input ended.
  ASSERT_TRUE(child.Start({"/bin/sh", "-c", "while read l; do echo \"got $l\"; done; echo end"},
                          error, /*withInput=*/true))
      << error;
  EXPECT_TRUE(child.WriteLine("keep"));
  child.CloseInput();
  EXPECT_FALSE(child.WriteLine("late")) << "a closed input takes no line";
  std::vector<std::string> out;
  ASSERT_TRUE(Ended(child, out));
  EXPECT_EQ(out, (std::vector<std::string>{"got keep", "end"}));
  EXPECT_EQ(child.exitCode(), 0);
}

TEST(ChildProcessTest, ALineToAChildThatWentIsRefusedAndTheGameGoesOn) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start({"/bin/true"}, error, /*withInput=*/true)) << error;
  std::vector<std::string> out;
  ASSERT_TRUE(Ended(child, out));
  // Its input has no reader now: the write fails, and this process is still here.
  EXPECT_FALSE(child.WriteLine("keep"));
  EXPECT_FALSE(child.WriteLine("keep"));
}

TEST(ChildProcessTest, AChildWithoutInputReadsItsEnd) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start({"/bin/sh", "-c", "read l || echo none"}, error)) << error;
  EXPECT_FALSE(child.WriteLine("keep")) << "it was given no input";
  std::vector<std::string> out;
  ASSERT_TRUE(Ended(child, out));
  EXPECT_EQ(out, std::vector<std::string>{"none"});
}

// A child starts without a shell: a program known by its bare name is found as a shell
// finds it, in the first folder of PATH that holds it runnable.
TEST(ProgramOnPathTest, TheFirstRunnableOneInPathOrder) {
  namespace fs = std::filesystem;
  test::TempDir root("zigbeat-path");
  const fs::path plain = root.path() / "plain", first = root.path() / "first",
                 second = root.path() / "second", none = root.path() / "none";
  for (const fs::path& folder : {plain, first, second, none}) fs::create_directory(folder);
  for (const fs::path& folder : {plain, first, second})
    std::ofstream(folder / "tool") << "#!/bin/sh\n";
  fs::permissions(first / "tool", fs::perms::owner_all);
  fs::permissions(second / "tool", fs::perms::owner_all);
  fs::permissions(plain / "tool", fs::perms::owner_read | fs::perms::owner_write);
  const struct {
    const char* why;
    std::string path;
    fs::path found;  // empty: none
  } cases[] = {
      {"the first runnable one", none.string() + ":" + first.string() + ":" + second.string(),
       first / "tool"},
      {"one not runnable is passed over", plain.string() + ":" + second.string(), second / "tool"},
      // A shell would look in the folder the game runs in: the game does not.
      {"empty entries are skipped", "::" + second.string() + ":", second / "tool"},
      {"in no folder", none.string() + ":" + plain.string(), {}},
      {"an empty PATH", "", {}},
  };
  // Run from a folder that holds a runnable "tool" of its own.
  const fs::path was = fs::current_path();
  fs::current_path(first);
  for (const auto& c : cases) EXPECT_EQ(ProgramOnPath("tool", c.path), c.found.string()) << c.why;
  fs::current_path(was);
  // The process's own PATH finds the shell a test starts.
  EXPECT_FALSE(ProgramOnPath("sh").empty());
}

}  // namespace
}  // namespace zb
