// The command line: good options, and a clear message for anything else.
#include "app/options.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

// Checks the parser through its one result: ParseOptions returns an Options together with an error
// text, which is empty when the arguments are accepted. The first test reads values back from
// groups of options that may stand together, and checks some defaults. The second goes through
// command lines that are refused, looking for a telling part of each error. Several groups in the
// first are shaped by the rules in the second: an option that needs a partner is given with it.
TEST(OptionsTest, ReadsEveryOption) {
  // Values come in both spellings, as an argument of their own (--frames 120) and joined by an
  // equals sign (--dt=0.001).
  auto r = ParseOptions({"--headless", "--frames", "120", "--dt=0.001", "--script", "s.txt",
                         "--assets", "a", "--data-dir", "d", "--screenshot", "x.png", "--vsync",
                         "off", "--ads=nofill", "--no-ads", "--seed", "7"});
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 120);
  EXPECT_DOUBLE_EQ(o.dt, 0.001);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.assets, "a");
  EXPECT_EQ(o.dataDir, "d");
  EXPECT_EQ(o.screenshot, "x.png");
  EXPECT_FALSE(o.vsync);
  EXPECT_EQ(o.ads, "nofill");
  EXPECT_TRUE(o.noAds);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_FALSE(ParseOptions({}).options.noAds) << "ads are on unless asked otherwise";
  // --taps needs both --author and --headless beside it; the table below refuses it with either
  // missing.
  auto author = ParseOptions({"--author", "3", "--taps", "t.taps", "--headless"});
  ASSERT_EQ(author.error, "");
  EXPECT_EQ(author.options.author, 3);
  // A value may begin with a dash: -40 is taken as the offset and not as another option.
  auto offset = ParseOptions({"--audio-offset", "-40", "--calibrate"});
  ASSERT_EQ(offset.error, "");
  EXPECT_EQ(offset.options.audioOffset, -40);
  EXPECT_TRUE(offset.options.calibrate);
  // The parser keeps 900 as it stands. GameHost does the limiting, as its own test shows with
  // -900, which reaches the world as -300.
  EXPECT_EQ(ParseOptions({"--audio-offset=900"}).options.audioOffset, 900)
      << "the host brings it into range";
  EXPECT_FALSE(ParseOptions({}).options.audioOffset);
  auto picture = ParseOptions({"--render-map", "4", "map.png"});
  ASSERT_EQ(picture.error, "");
  EXPECT_EQ(picture.options.renderMapId, 4);
  EXPECT_EQ(picture.options.renderMapFile, "map.png");
  auto shared = ParseOptions({"--export", "10002", "song.zigbeat"});
  ASSERT_EQ(shared.error, "");
  EXPECT_EQ(shared.options.exportId, 10002);
  EXPECT_EQ(shared.options.exportFile, "song.zigbeat");
  // A file alone is the one a double click hands over.
  auto opened = ParseOptions({"--data-dir", "d", "friend.zigbeat"});
  ASSERT_EQ(opened.error, "");
  EXPECT_EQ(opened.options.openFile, "friend.zigbeat");
  auto record = ParseOptions({"--play", "2", "--record", "run.replay"});
  ASSERT_EQ(record.error, "");
  EXPECT_EQ(record.options.record, "run.replay");
  // No --headless here: --repeat is refused with it, and also without --play.
  auto repeat = ParseOptions({"--play", "1", "--autoplay", "--repeat", "20"});
  ASSERT_EQ(repeat.error, "");
  EXPECT_EQ(repeat.options.repeat, 20);
  EXPECT_EQ(ParseOptions({}).options.repeat, 1);
  // A replay excludes --play, --script and --seed, but the place of the assets may still be given.
  auto replay = ParseOptions({"--replay=run.replay", "--assets", "a"});
  ASSERT_EQ(replay.error, "");
  EXPECT_EQ(replay.options.replay, "run.replay");
  auto imported = ParseOptions(
      {"--import", "song.flac", "--difficulty=hard", "--name", "Mine", "--bpm", "87.5"});
  ASSERT_EQ(imported.error, "");
  EXPECT_EQ(imported.options.importSong, "song.flac");
  EXPECT_EQ(imported.options.difficulty, "hard");
  EXPECT_EQ(imported.options.levelName, "Mine");
  EXPECT_EQ(imported.options.importBpm, 87.5);
  // A tempo left out stays unset, while a difficulty left out becomes normal.
  EXPECT_FALSE(ParseOptions({"--import", "s.ogg"}).options.importBpm);
  EXPECT_EQ(ParseOptions({"--import", "s.ogg"}).options.difficulty, "normal");
}

TEST(OptionsTest, BadOptionsAndValuesSayWhat) {
  // Each row is a command line and a part of the error it must give. Some rows break two rules and
  // so fix which one is reported: --taps t lacks both --author and --headless, and the message is
  // about --author. Limits show in the rows too: 0 frames is too few, and a tempo of 400 lies
  // above 240. The rows with . and / name folders found on any POSIX system, so none has to be
  // made.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--frames"}, "--frames needs"},
      {{"--frames", "0"}, "--frames needs"},
      {{"--frames", "ten"}, "--frames needs"},
      {{"--dt", "-1"}, "--dt needs"},
      {{"--dt=2"}, "--dt needs"},
      {{"--vsync", "maybe"}, "on or off"},
      {{"--ads=sometimes"}, "fill, nofill or offline"},
      {{"--author", "0"}, "level id"},
      {{"--render-map", "2"}, "PNG file"},
      {{"--render-map", "x", "m.png"}, "level id"},
      {{"--export", "3"}, ".zigbeat file"},
      {{"--export", "3", "s.zigbeat", "--play", "1"}, "--export runs on its own"},
      {{"a.zigbeat", "b.zigbeat"}, "one file at a time"},
      {{"a.zigbeat", "--play", "1"}, "goes with no other errand"},
      {{"--taps", "t"}, "--taps goes with --author"},
      {{"--author", "1", "--taps", "t"}, "add --headless"},
      {{"--seed", "-3"}, "--seed needs"},
      {{"--audio-offset"}, "--audio-offset needs"},
      {{"--audio-offset", "40ms"}, "--audio-offset needs"},
      {{"--calibrate", "--play", "2"}, "--calibrate runs on its own"},
      {{"--record", "r"}, "--record goes with --play ID"},
      {{"--play", "1", "--record", "r", "--screenshot", "s.png"}, "cannot be used together"},
      {{"--play", "1", "--repeat", "0"}, "--repeat needs a whole number of games"},
      {{"--repeat", "3"}, "--repeat goes with --play ID"},
      {{"--play", "1", "--repeat", "3", "--headless"}, "--repeat plays in a window"},
      {{"--play", "1", "--repeat", "3", "--record", "r"}, "cannot be used together"},
      {{"--replay"}, "--replay needs a replay file"},
      {{"--replay", "r", "--play", "1"}, "--replay runs on its own"},
      {{"--replay", "r", "--script", "s"}, "--replay runs on its own"},
      {{"--replay", "r", "--seed", "3"}, "--replay runs on its own"},
      {{"--script", "."}, "--script needs a file: . is a folder"},
      {{"--headless", "--author", "1", "--taps", "/"}, "--taps needs a file: / is a folder"},
      {{"--import"}, "--import needs a song file"},
      {{"--import", "s.ogg", "--difficulty", "brutal"}, "easy, normal or hard"},
      {{"--difficulty", "easy"}, "go with --import FILE"},
      {{"--name", "Mine"}, "go with --import FILE"},
      {{"--bpm", "120"}, "go with --import FILE"},
      {{"--import", "s.ogg", "--bpm", "fast"}, "--bpm needs a tempo of 40 to 240 beats a minute"},
      {{"--import", "s.ogg", "--bpm", "400"}, "--bpm needs a tempo of 40 to 240 beats a minute"},
      {{"--import", "s.ogg", "--play", "3"}, "--import runs on its own"},
  };
  // The first argument labels a failure, so a row needs at least one.
  for (auto& c : cases) {
    auto r = ParseOptions(c.args);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.args[0] << ": " << r.error;
  }
  EXPECT_NE(UsageText().find("--headless"), std::string::npos);
  EXPECT_NE(UsageText().find("--no-ads"), std::string::npos);
  EXPECT_NE(UsageText().find("--audio-offset MS"), std::string::npos);
}

}  // namespace
}  // namespace zb
