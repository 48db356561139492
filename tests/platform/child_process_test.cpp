// A child's standard input: the lines the game writes reach it, its end of input is the
// game closing it, and a child that has gone never takes the game down with it (SIGPIPE).
// Its output comes back line for line, its last one with no empty line after it.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace zb
