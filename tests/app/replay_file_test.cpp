// The replay file: what a recording writes reads back the same, and a file that is not a
// replay, a newer one, a truncated one or one with a bad record is refused with one line
// that names the file and the line.
#include "app/replay_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace zb {
namespace {

// Builds replay texts with the game's own writers, reads them back with ParseReplay, then damages
// a valid text to pin the exact error. There are two kinds of recording: frames with their input,
// and taps timed on the run's clock. Sample gives the first kind, and its line order matters,
// since the expected errors name line numbers. The last test goes through ReadReplay and real
// paths instead. A failed read gives a false result and puts the reason in the error argument.
std::string Sample() {
  ReplayHeader h;
  h.format = kFramesReplayFormat;  // a recording of frames, as --record writes one
  h.game = "0.1.0";
  h.level = 3;
  // The largest 64-bit unsigned value: reading the seed as a signed number or a double would lose
  // it.
  h.seed = 18446744073709551615ull;
  h.windowed = true;
  h.dt = 1.0 / 60;
  h.autoplay = false;
  h.ads = "nofill";
  h.mapHash = "00ff00ff00ff00ff";
  // In the file the value comes before the key (store 7 Key Char Selected), so a key may hold
  // spaces and quotes and still end with its line.
  h.store = {{"Key Open Game", 1}, {"Key Char Selected", 7}, {"Key \"odd\" key", -5}};
  return ReplayHeaderText(h) + ReplayFrameLine({2, 0.1, ""}) +
         ReplayFrameLine({189, 1.0 / 3, "down 3.1500001642853022 at 12.5 -300"}) +
         ReplayFrameLine({190, 0.016, "up release space"}) + ReplayEndLine(200, "{\"level\":3}");
}

TEST(ReplayFileTest, WhatIsWrittenReadsBackTheSame) {
  std::string error;
  const auto replay = ParseReplay(Sample(), "run.replay", error);
  ASSERT_TRUE(replay) << error;
  const ReplayHeader& h = replay->header;
  EXPECT_EQ(h.format, 1);
  EXPECT_EQ(h.game, "0.1.0");
  EXPECT_EQ(h.level, 3);
  EXPECT_EQ(h.seed, 18446744073709551615ull);
  EXPECT_TRUE(h.windowed);
  EXPECT_EQ(h.dt, 1.0 / 60);
  EXPECT_FALSE(h.autoplay);
  EXPECT_EQ(h.ads, "nofill");
  EXPECT_EQ(h.mapHash, "00ff00ff00ff00ff");
  const std::vector<std::pair<std::string, int32_t>> store = {
      {"Key Open Game", 1}, {"Key Char Selected", 7}, {"Key \"odd\" key", -5}};
  EXPECT_EQ(h.store, store);
  ASSERT_EQ(replay->frames.size(), 3u);
  EXPECT_EQ(replay->frames[1].frame, 189);
  EXPECT_EQ(replay->frames[1].dt, 1.0 / 3);  // frame times come back to the last bit
  EXPECT_EQ(replay->frames[1].words, "down 3.1500001642853022 at 12.5 -300");
  EXPECT_EQ(replay->frames[2].words, "up release space");
  // Three frame lines stand for a game of 200 frames: the end line holds the count, and frames
  // without a line are not filled in when reading.
  EXPECT_EQ(replay->frameCount, 200);
  EXPECT_EQ(replay->json, "{\"level\":3}");
}

TEST(ReplayFileTest, BadFilesAreRefusedWithOneLine) {
  const std::string good = Sample();
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  // Unlike replaced, which starts from the good text each time, this takes any text, so two
  // changes can be stacked.
  auto edit = [](std::string s, const std::string& from, const std::string& to) {
    return s.replace(s.find(from), from.size(), to);
  };
  // The length limits count both time and frames. At 1/60 s, 40190 frames last about 669.8 s, over
  // the 667 s allowed, though the 40000 after frame 190 alone would fit at 666.7 s. With a frame
  // time of 1e-300 the sum stays tiny, yet 9999999 frames are still refused. One frame of 1e300 s
  // is reported at the end line, not at its own. Cutting three characters takes the 3, the brace
  // and the line break, which leaves the JSON open.
  const std::pair<std::string, std::string> cases[] = {
      {"", "run.replay: empty, not a replay file"},
      {"PNG\x89 binary\n",
       "run.replay:1: not a replay file (its first line should read 'zigbeat replay 2')"},
      {replaced("zigbeat replay 1", "zigbeat replay 3"),
       "run.replay:1: replay format 3 is newer than this game reads (2); play it with a newer "
       "zigbeat"},
      // The records of a game on its run's clock are format 2's.
      {replaced("map ", "clock run\nmap "),
       "run.replay:8: unknown record 'clock' (a format 2 record)"},
      {good.substr(0, good.find("end ")),
       "run.replay: truncated: no end line after frame 190 (the recording stopped early)"},
      {good.substr(0, good.size() - 3), "run.replay:15: truncated: the end line's JSON is cut off"},
      {replaced("ads nofill", "ads always"),
       "run.replay:6: ads 'always': the ads line reads off, fill, nofill or offline"},
      {replaced("level 3", "level three"), "run.replay:3: bad level 'three'"},
      {replaced("dt window", "dt wall"),
       "run.replay:5: the dt line reads 'dt fixed SECONDS' or 'dt window SECONDS'"},
      {replaced("store 7 Key", "store seven Key"),
       "run.replay:10: the store line reads 'store VALUE KEY'"},
      {replaced("189 0.", "2 0."), "run.replay:13: frame 2 comes after frame 2"},
      {replaced("190 0.016 ", "190 -1 "), "run.replay:14: frame 190 has no frame time"},
      {replaced("up release space", "up release q"),
       "run.replay:14: frame 190: 'release' needs a key (space, z, e, escape, f11, arrowup, "
       "arrowdown, p, r), not 'q'"},
      {replaced("end 200", "end 100"),
       "run.replay:15: the end line counts 100 frames but frame 190 was recorded"},
      {good + "191 0.1\n", "run.replay:16: text after the end line"},
      {replaced("map ", "colour "), "run.replay:8: unknown record 'colour'"},
      {replaced("level 3\n", ""),
       "run.replay:11: a frame before the header's level, seed, dt and ads lines"},
      // A short file may not claim hours of frames: it would play for as long.
      {replaced("end 200", "end 1000000000"),
       "run.replay:15: the end line counts 1000000000 frames, more than the longest a game "
       "lasts (667 s)"},
      {replaced("189 0.", "99999999 0."),
       "run.replay:13: frame 99999999 lies past the longest a game lasts (667 s)"},
      {replaced("end 200", "end 40190"),
       "run.replay:15: the end line counts 40190 frames, more than the longest a game lasts "
       "(667 s)"},
      {edit(replaced("dt window 0.016666666666666666", "dt window 1e-300"), "end 200",
            "end 9999999"),
       "run.replay:15: the end line counts 9999999 frames, more than the longest a game lasts "
       "(667 s)"},
      {replaced("190 0.016 ", "190 1e300 "),
       "run.replay:15: the end line counts 200 frames, more than the longest a game lasts "
       "(667 s)"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(ParseReplay(text, "run.replay", error)) << message;
    EXPECT_EQ(error, message);
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// A game kept on its run's clock: its start tap and taps come back to the last bit, its end
// line may count the frames of a long session before it, and its records are checked.
TEST(ReplayFileTest, AGameOnItsRunsClockReadsBackAndBadTapsAreRefused) {
  ReplayHeader h;
  h.level = 2;
  h.runClock = true;
  RunClockTaps taps;
  taps.startWait = 2.0166666666666666;
  // Two taps at the same time are allowed; a step back in time is refused, as with 0.5 ahead of
  // 0.333.
  taps.runTimes = {0.1, 1.0 / 3, 1.0 / 3, 600.5};
  // 90000 frames would be 1500 s at 1/60 s, too long for a recording of frames. Here the limit
  // falls on the taps instead, and one at 700 s is refused below.
  const std::string good =
      ReplayHeaderText(h) + ReplayTapLines(taps) + ReplayEndLine(90000, "{\"level\":2}");
  std::string error;
  const auto replay = ParseReplay(good, "best.replay", error);
  ASSERT_TRUE(replay) << error;
  EXPECT_EQ(replay->header.format, 2);
  EXPECT_TRUE(replay->header.runClock);
  EXPECT_EQ(replay->taps.startWait, taps.startWait);
  EXPECT_EQ(replay->taps.runTimes, taps.runTimes);
  EXPECT_TRUE(replay->frames.empty());
  EXPECT_EQ(replay->frameCount, 90000);

  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const std::pair<std::string, std::string> cases[] = {
      {replaced("clock run", "clock wall"), "best.replay:8: the clock line reads 'clock run'"},
      {replaced("clock run\n", ""), "best.replay:8: a start line before 'clock run'"},
      {replaced("start 2.0166666666666666\n", ""),
       "best.replay:9: a tap line before the start line"},
      {replaced("tap 0.10000000000000001", "tap soon"),
       "best.replay:10: tap 'soon': not a time in seconds"},
      {replaced("tap 0.10000000000000001", "tap 0.5"),
       "best.replay:11: tap 0.33333333333333331 comes before the tap ahead of it"},
      {replaced("tap 600.5", "tap 700"),
       "best.replay:13: tap 700 lies past the longest a game lasts (667 s)"},
      {replaced("tap 600.5", "start 1"), "best.replay:13: a second start line"},
      {replaced("tap 600.5", "3 0.016 key space 2"),
       "best.replay:13: a frame line in a game kept on its run's clock"},
  };
  for (const auto& [text, message] : cases) {
    std::string why;
    EXPECT_FALSE(ParseReplay(text, "best.replay", why)) << message;
    EXPECT_EQ(why, message);
  }
}

// 40000 frames of 1/60 s come to 666.7 s, a third of a second under the limit of 667 s.
TEST(ReplayFileTest, TheLongestGameAtTheUsualFrameTimeIsAccepted) {
  // What --play records at most: 40,000 frames of 1/60 s.
  ReplayHeader h;
  h.level = 1;
  const std::string text = ReplayHeaderText(h) + ReplayFrameLine({120, 1.0 / 60, "key space 2"}) +
                           ReplayEndLine(40000, "{\"level\":1}");
  std::string error;
  EXPECT_TRUE(ParseReplay(text, "run.replay", error)) << error;
}

// Refused before anything is read: a missing file, a device that never ends, a pipe that
// would wait for a writer, and a file far too large (sparse: it takes no disk).
TEST(ReplayFileTest, FilesThatCannotBeReplaysAreRefusedBeforeTheyAreRead) {
  namespace fs = std::filesystem;
  const test::TempDir temp("zb-replay");
  const fs::path& dir = temp.path();
  // Opening a pipe for reading normally blocks until a writer comes, so without a check of the
  // file type this case would hang rather than fail.
  ASSERT_EQ(mkfifo((dir / "pipe.replay").c_str(), 0600), 0);
  { std::ofstream(dir / "huge.replay") << Sample(); }
  // The stream above is a temporary and closes at its semicolon, so the sample is written before
  // the file grows to 1 GiB, well past the 32 MB allowed.
  fs::resize_file(dir / "huge.replay", std::uintmax_t{1} << 30);
  const std::pair<fs::path, std::string> cases[] = {
      {"/nonexistent/zb/run.replay", "cannot be read (No such file or directory)"},
      {"/dev/zero", "cannot be read (not a regular file (a device or a pipe))"},
      {dir / "pipe.replay", "cannot be read (not a regular file (a device or a pipe))"},
      {dir / "huge.replay", "cannot be read (larger than 32 MB)"},
  };
  for (const auto& [file, reason] : cases) {
    std::string error;
    EXPECT_FALSE(ReadReplay(file, error)) << file;
    // These errors carry no line number: the path comes first, then the reason.
    EXPECT_EQ(error, file.string() + ": " + reason);
  }
}

}  // namespace
}  // namespace zb
