// The replay file: what a recording writes reads back the same, and a file that is not a
// replay, a newer one, a truncated one or one with a bad record is refused with one line
// that names the file and the line.
#include "app/replay_file.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

std::string Sample() {
  ReplayHeader h;
  h.game = "0.1.0";
  h.level = 3;
  h.seed = 18446744073709551615ull;
  h.windowed = true;
  h.dt = 1.0 / 60;
  h.autoplay = false;
  h.ads = "nofill";
  h.mapHash = "00ff00ff00ff00ff";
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
  const std::pair<std::string, std::string> cases[] = {
      {"", "run.replay: empty, not a replay file"},
      {"PNG\x89 binary\n",
       "run.replay:1: not a replay file (its first line should read 'zigbeat replay 1')"},
      {replaced("zigbeat replay 1", "zigbeat replay 2"),
       "run.replay:1: replay format 2 is newer than this game reads (1); play it with a newer "
       "zigbeat"},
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
       "run.replay:14: frame 190: 'release' needs a key (space, z, e, escape, f11), not 'q'"},
      {replaced("end 200", "end 100"),
       "run.replay:15: the end line counts 100 frames but frame 190 was recorded"},
      {good + "191 0.1\n", "run.replay:16: text after the end line"},
      {replaced("map ", "colour "), "run.replay:8: unknown record 'colour'"},
      {replaced("level 3\n", ""),
       "run.replay:11: a frame before the header's level, seed, dt and ads lines"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(ParseReplay(text, "run.replay", error)) << message;
    EXPECT_EQ(error, message);
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(ReplayFileTest, AMissingFileIsNamed) {
  std::string error;
  EXPECT_FALSE(ReadReplay("/nonexistent/zb/run.replay", error));
  EXPECT_EQ(error, "/nonexistent/zb/run.replay: cannot be read");
}

}  // namespace
}  // namespace zb
