// The level catalogue: how the level file's values are read, how loads append, what a bad
// file does, and that the shipped level file is well formed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/get_data_on_game.h"
#include "data/text_asset.h"
#include "platform/log.h"
#include "sound_test_util.h"

namespace zb {
namespace {

class LevelFileTest : public ::testing::Test {
 protected:
  void SetUp() override { GetDataOnGame::ResetCatalogueForTests(); }
  void TearDown() override { GetDataOnGame::ResetCatalogueForTests(); }

  static void Load(const std::string& text) {
    GetDataOnGame::getJsonDataLevel(TextAsset{"levels", text, {}, {}});
  }
  static const std::deque<InfoDataLevel>& Levels() { return GetDataOnGame::listLevels; }
};

struct ReadCase {
  const char* what;
  const char* level;  // one level object of the "Level" array
  int32_t id;
  const char* name;
  float speed;
  int32_t type;
  int32_t price;
  const char* strLine;
  bool speedWarning = false;  // one line naming the level: a speed present but not a number
};

TEST_F(LevelFileTest, ReadsEachLevelObjectByTheReadingRules) {
  const ReadCase cases[] = {
      {"all keys as numbers and strings",
       R"({"id": 2, "name": "Paper Lanterns", "speed": 485.5, "type": 2, "price": 100,
           "line_1": "012", "line_2": "12", "line_3": "3", "line_4": "21", "line_5": "1"})",
       2, "Paper Lanterns", 485.5f, 2, 100, "012123211"},
      {"lines 0 and 12, three empty", R"({"line_1": "0", "line_2": "12", "line_3": "",
           "line_4": "", "line_5": ""})",
       0, "", 0, 0, 0, "012"},
      {"lines given as JSON numbers", R"({"line_1": 0, "line_2": 12})", 0, "", 0, 0, 0, "012"},
      {"no line_3: the other four joined",
       R"({"line_1": "01", "line_2": "2", "line_4": "3", "line_5": "12"})", 0, "", 0, 0, 0,
       "012312"},
      {"lines joined in key order, not file order",
       R"({"line_5": "5", "line_1": "1", "line_3": "3", "line_2": "2", "line_4": "4"})", 0, "", 0,
       0, 0, "12345"},
      {"numbers as strings", R"({"id": "7", "speed": "450", "type": "1", "price": "-30"})", 7, "",
       450, 1, -30, ""},
      {"blanks and a plus sign around a number",
       R"({"id": " 8 ", "price": "+20", "speed": " 1.5"})", 8, "", 1.5f, 0, 20, ""},
      {"id 7.5 as number", R"({"id": 7.5})", 0, "", 0, 0, 0, ""},
      {"id 7.5 as string", R"({"id": "7.5"})", 0, "", 0, 0, 0, ""},
      {"whole numbers written as decimals", R"({"type": 2.0, "price": "100.0"})", 0, "", 0, 0, 0,
       ""},
      {"id beyond 32 bits", R"({"id": 3000000000, "price": "-3000000000"})", 0, "", 0, 0, 0, ""},
      {"speed as a word", R"({"id": 3, "name": "Neon", "speed": "fast"})", 3, "Neon", 0, 0, 0, "",
       true},
      {"speed not finite", R"({"speed": "inf"})", 0, "", 0, 0, 0, "", true},
      {"speed not a number", R"({"speed": "nan"})", 0, "", 0, 0, 0, "", true},
      {"speed beyond a float", R"({"speed": 1e300})", 0, "", 0, 0, 0, "", true},
      {"speed in exponent form", R"({"speed": "4.5e2"})", 0, "", 450, 0, 0, ""},
      {"other kinds read 0 or no text",
       R"({"id": true, "name": null, "speed": [1], "type": {"a": 1}, "price": false,
           "line_1": true, "line_2": null})",
       0, "", 0, 0, 0, "", true},
      {"absent keys", R"({})", 0, "", 0, 0, 0, ""},
      {"no price", R"({"id": 4, "name": "Pixel Hearts", "speed": 555, "type": 2})", 4,
       "Pixel Hearts", 555, 2, 0, ""},
      {"unknown keys ignored", R"({"id": 1, "tempo": 120, "Line_1": "9", "line_6": "9"})", 1, "", 0,
       0, 0, ""},
      {"an element that is not an object", R"("level")", 0, "", 0, 0, 0, ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    GetDataOnGame::ResetCatalogueForTests();
    LogCapture log;
    Load(std::string(R"({"Level": [)") + c.level + "]}");
    EXPECT_EQ(log.lines(), c.speedWarning ? 1 : 0) << log.text();
    if (c.speedWarning) {
      EXPECT_TRUE(log.Contains("level " + std::to_string(c.id) + " (\"" + c.name + "\")"))
          << log.text();
      EXPECT_TRUE(log.Contains("speed")) << log.text();
      EXPECT_TRUE(log.Contains("line 1, column")) << log.text();
    }
    ASSERT_EQ(Levels().size(), 1u);
    const InfoDataLevel& level = Levels()[0];
    EXPECT_EQ(level.id, c.id);
    EXPECT_EQ(level.name, c.name);
    EXPECT_FLOAT_EQ(level.speed, c.speed);
    EXPECT_EQ(level.type, c.type);
    EXPECT_EQ(level.price, c.price);
    EXPECT_EQ(level.strLine, c.strLine);
  }
}

TEST_F(LevelFileTest, KeepsTheOrderOfTheLevelArray) {
  Load(R"({"Level": [{"id": 1, "name": "a"}, {"id": 2, "name": "b"}, {"id": 3, "name": "c"}]})");
  ASSERT_EQ(Levels().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Levels()[i].id, i + 1);
  EXPECT_EQ(Levels()[2].name, "c");
}

// A player's imported level carries its song's gain; the shipped levels have none and play
// their songs as they are, as does a gain that is no positive number.
TEST_F(LevelFileTest, AGainIsReadWhereGivenAndOtherwiseIsOne) {
  Load(R"({"Level": [{"id": 10001, "gain": 0.5}, {"id": 1}, {"id": 10002, "gain": "0.25"},
                     {"id": 10003, "gain": "loud"}, {"id": 10004, "gain": -2}]})");
  ASSERT_EQ(Levels().size(), 5u);
  const float expected[] = {0.5f, 1, 0.25f, 1, 1};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(Levels()[i].gain, expected[i]) << "level " << Levels()[i].id;
  EXPECT_EQ(GetDataOnGame::Find(10002), &Levels()[2]);
  EXPECT_EQ(GetDataOnGame::Find(7), nullptr);
}

TEST_F(LevelFileTest, EmptyLevelArrayOrNoLevelKeyGivesNoRecordsAndNoMessage) {
  for (const char* text : {R"({"Level": []})", R"({})", R"({"Levels": [{"id": 1}]})"}) {
    SCOPED_TRACE(text);
    LogCapture log;
    Load(text);
    EXPECT_TRUE(Levels().empty());
    EXPECT_EQ(log.lines(), 0) << log.text();
  }
}

TEST_F(LevelFileTest, LoadingTwiceAppendsASecondCopyAndKeepsTheFirstInPlace) {
  const std::string file = R"({"Level": [{"id": 1, "name": "one"}, {"id": 2, "name": "two"}]})";
  Load(file);
  const InfoDataLevel* first = &Levels()[0];  // a reference such as the level chosen for play
  Load(file);
  ASSERT_EQ(Levels().size(), 4u);
  EXPECT_EQ(Levels()[0].id, 1);
  EXPECT_EQ(Levels()[1].id, 2);
  EXPECT_EQ(Levels()[2].id, 1);
  EXPECT_EQ(Levels()[3].id, 2);
  // The lookup at position id - 1 finds the first load's record, which has not moved.
  EXPECT_EQ(&Levels()[1 - 1], first);
  EXPECT_EQ(first->name, "one");
}

struct BadFileCase {
  const char* what;
  const char* text;
  const char* mentions;  // a piece of the message naming the place or the reason
};

TEST_F(LevelFileTest, BadFileGivesOneLineNamingItAndAppendsNothing) {
  const BadFileCase cases[] = {
      {"not JSON at all", "level one: fast", "line 1, column 1"},
      {"cut short", "{\"Level\": [\n  {\"id\": 1,\n", "line 3"},
      {"a stray comma", "{\"Level\": [{\"id\": 1},]}", "line 1, column 22"},
      {"empty text", "", "line 1"},
      {"root is an array", "  [ {\"id\": 1} ]", "the root is an array at line 1, column 3"},
      {"root is a string", "\"Level\"", "the root is a string"},
      {"Level is not an array", "{\n \"Level\": {\"id\": 1}\n}",
       "\"Level\" is an object at line 2"},
      {"a number beyond a double", "{\"Level\": [{\"id\": 1,\n \"speed\": 1e400}]}",
       "line 2, column 15: number overflow"},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    GetDataOnGame::ResetCatalogueForTests();
    Load(R"({"Level": [{"id": 1}]})");  // a catalogue loaded before stays as it is
    LogCapture log;
    GetDataOnGame::getJsonDataLevel(TextAsset{"levels", c.text, "/game/assets/levels.json", {}});
    EXPECT_EQ(log.lines(), 1) << log.text();
    EXPECT_TRUE(log.Contains("/game/assets/levels.json")) << log.text();
    EXPECT_TRUE(log.Contains(c.mentions)) << log.text();
    EXPECT_EQ(Levels().size(), 1u);
  }
}

// Nesting far deeper than any level file: the place of the fault is still found, without
// running out of stack, and the line stays short however long the bad text is.
TEST_F(LevelFileTest, DeeplyNestedOrHugeBadTextGivesOneShortLine) {
  const std::string deep =
      "{\"before\": " + std::string(200000, '[') + std::string(200000, ']') + ", \"Level\": {}}";
  // A speed of two million letters, with control bytes: the line quotes a printable start.
  const std::string huge =
      "{\"Level\": [{\"id\": 1, \"speed\": \"\\u001b[2J" + std::string(2'000'000, 'x') + "\"}]}";
  // A speed nested deeper than a recursive quote of it could go (its stack gave out at
  // 50,000 levels).
  const std::string deepSpeed = "{\"Level\": [{\"id\": 1, \"speed\": " + std::string(200000, '[') +
                                std::string(200000, ']') + "}]}";
  const struct {
    const std::string* text;
    size_t levels;
  } cases[] = {{&deep, 0}, {&huge, 1}, {&deepSpeed, 1}};
  for (const auto& c : cases) {
    GetDataOnGame::ResetCatalogueForTests();
    LogCapture log;
    GetDataOnGame::getJsonDataLevel(TextAsset{"levels", *c.text, "/game/assets/levels.json", {}});
    EXPECT_EQ(log.lines(), 1);
    EXPECT_LT(log.text().size(), 1200u);
    EXPECT_EQ(log.text().find('\x1b'), std::string::npos);
    EXPECT_TRUE(log.Contains("/game/assets/levels.json")) << log.text().substr(0, 300);
    EXPECT_TRUE(log.Contains("at line 1, column")) << log.text().substr(0, 300);
    EXPECT_EQ(Levels().size(), c.levels);
  }
}

TEST_F(LevelFileTest, UnreadableFileGivesOneLineNamingItAndTheReason) {
  test::TempDir dir{"zigbeat-level-file"};
  std::filesystem::create_directories(dir.path() / "folder.json");
  // A pipe would hang the boot screen and a device fill the memory.
  ASSERT_EQ(mkfifo((dir.path() / "pipe.json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.json");
  struct {
    const char* asset;
    const char* reason;
  } cases[] = {{"missing", "No such file or directory"},
               {"folder", "it is a folder"},
               {"pipe", "not a regular file"},
               {"zero", "not a regular file"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.asset);
    TextAsset asset = LoadTextAsset(dir.path(), c.asset);
    EXPECT_FALSE(asset.readable());
    LogCapture log;
    GetDataOnGame::getJsonDataLevel(asset);
    EXPECT_EQ(log.lines(), 1) << log.text();
    EXPECT_TRUE(log.Contains((dir.path() / (std::string(c.asset) + ".json")).string()))
        << log.text();
    EXPECT_TRUE(log.Contains(c.reason)) << log.text();
    EXPECT_TRUE(Levels().empty());
  }
}

TEST_F(LevelFileTest, TextAssetReadsTheJsonFileOfItsName) {
  test::TempDir dir{"zigbeat-level-file"};
  std::ofstream(dir.path() / "levels.json") << R"({"Level": [{"id": 1, "line_1": "0"}]})";
  TextAsset asset = LoadTextAsset(dir.path(), "levels");
  ASSERT_TRUE(asset.readable()) << asset.readError;
  EXPECT_EQ(asset.name, "levels");
  EXPECT_EQ(asset.file, dir.path() / "levels.json");
  GetDataOnGame::getJsonDataLevel(asset);
  ASSERT_EQ(Levels().size(), 1u);
  EXPECT_EQ(Levels()[0].strLine, "0");
}

// The level file that ships with the game: ids from 1 without gaps, the unlock kinds the
// menu offers, and level strings the builder and the ball can follow.
TEST_F(LevelFileTest, ShippedLevelFileIsWellFormed) {
  LogCapture log;
  GetDataOnGame::getJsonDataLevel(LoadTextAsset(ZIGBEAT_TEST_ASSETS, "levels"));
  EXPECT_EQ(log.lines(), 0) << log.text();
  ASSERT_GE(Levels().size(), 3u);
  const InfoDataLevel& first = Levels()[0];
  EXPECT_EQ(first.type, 0);
  EXPECT_FLOAT_EQ(first.speed, 450);
  bool boughtWithDiamonds = false, unlockedByVideo = false;
  for (size_t i = 0; i < Levels().size(); ++i) {
    const InfoDataLevel& level = Levels()[i];
    SCOPED_TRACE("level " + std::to_string(level.id));
    EXPECT_EQ(level.id, static_cast<int32_t>(i + 1));
    EXPECT_FALSE(level.name.empty());
    EXPECT_GT(level.speed, 0);
    boughtWithDiamonds |= level.type == 2 && level.price == 100;
    unlockedByVideo |= level.type == 1;
    ASSERT_GE(level.strLine.size(), 13u);
    EXPECT_EQ(level.strLine[0], '0');
    EXPECT_EQ(level.strLine.find_first_not_of("123", 1), std::string::npos) << level.strLine;
  }
  EXPECT_TRUE(boughtWithDiamonds);
  EXPECT_TRUE(unlockedByVideo);
}

}  // namespace
}  // namespace zb
