// The player's catalogue as the player may leave it: every field of an entry of the wrong
// kind, null, out of range, deep nesting and entries that are no objects. The entry is left
// out with one line that names the file, the entry and the field; the good levels stay.
#include "data/player_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/get_data_on_game.h"
#include "platform/log.h"

namespace zb {
namespace {

using json = nlohmann::ordered_json;

// The baseline that the tests damage one field at a time, so a refusal can be put down to that
// field alone. Its five line parts join to "0121" + "21" + "" + "" + "3" = "0121213".
json GoodEntry(int id) {
  return json{{"id", id},
              {"name", "Night Drive"},
              {"speed", 520},
              {"type", 0},
              {"price", 0},
              {"line_1", "0121"},
              {"line_2", "21"},
              {"line_3", ""},
              {"line_4", ""},
              {"line_5", "3"},
              {"gain", 0.75},
              {"file", "a.ogg"},
              {"songHash", "0123456789abcdef"}};
}

// A catalogue of a good level 10001, then the damaged entry, then a good level 10003.
std::string CatalogueAround(const std::string& damaged) {
  // The text is joined by hand rather than built as a json value, so `damaged` can be anything,
  // such as a bare 7 or a list 100000 deep. It always stands second, which is why the tests look
  // for "entry 2".
  return "{\"Level\": [" + GoodEntry(10001).dump() + ", " + damaged + ", " +
         GoodEntry(10003).dump() + "], \"nextId\": 10004}";
}

// `valueJson` is JSON text, so a string needs its own quotes: R"("ten")" is text, while null or 7
// is not. A key that GoodEntry lacks, such as songId, bpm or tempo, is added. The id is 10002
// unless `key` is "id", so it falls between the two good neighbours.
std::string With(const char* key, const std::string& valueJson) {
  json entry = GoodEntry(10002);
  entry[key] = json::parse(valueJson);
  return entry.dump();
}

// Erasing a key that is not there changes nothing, so `key` must be one that GoodEntry writes or
// the entry stays good.
std::string Without(const char* key) {
  json entry = GoodEntry(10002);
  entry.erase(key);
  return entry.dump();
}

TEST(PlayerCatalogueTest, ABadEntryIsLeftOutWithOneLineNamingItsField) {
  struct Case {
    const char* what;
    std::string entry;
    std::string said;  // what the line names besides the file and the entry
  };
  // The brackets balance, so this is well-formed JSON and can only be refused for its depth or its
  // kind. As a whole entry it is reported as a list; inside "name" it is reported as too deep. For
  // the latter it is spliced into the dumped text in place of "[]", so the test itself never
  // parses or dumps the nested value.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Some rows sit just past a limit or clash with another value. 4294967296 is 2^32, which would
  // wrap to 0 if cut to 32 bits. The name has 81 characters. A songId of 10003 is above the
  // entry's own 10002. In the repeated id row the first 10001 stays and the second entry is the
  // one left out. Changing line_2 to "29" gives the level string "0121293".
  const std::vector<Case> cases = {
      {"id of text", With("id", R"("ten")"), "\"id\""},
      {"id null", With("id", "null"), "\"id\""},
      {"id a fraction", With("id", "10002.5"), "\"id\""},
      {"id of a shipped level", With("id", "7"), "\"id\""},
      {"id past 32 bits", With("id", "4294967296"), "\"id\""},
      {"id a list", With("id", "[10002]"), "\"id\""},
      {"no id", Without("id"), "\"id\""},
      {"id repeated", With("id", "10001"), "repeats the id 10001"},
      {"name null", With("name", "null"), "\"name\""},
      {"name a number", With("name", "5"), "\"name\""},
      {"name empty", With("name", R"("")"), "\"name\""},
      {"name too long", With("name", "\"" + std::string(81, 'x') + "\""), "\"name\""},
      {"name with a control character", With("name", R"("a\u0007b")"), "\"name\""},
      {"no name", Without("name"), "\"name\""},
      {"speed a word", With("speed", R"("fast")"), "\"speed\""},
      {"speed null", With("speed", "null"), "\"speed\""},
      {"speed zero", With("speed", "0"), "\"speed\""},
      {"speed negative", With("speed", "-500"), "\"speed\""},
      {"speed too fast", With("speed", "1e9"), "\"speed\""},
      {"speed an object", With("speed", "{}"), "\"speed\""},
      {"no speed", Without("speed"), "\"speed\""},
      {"type sold", With("type", "2"), "\"type\""},
      {"price null", With("price", "null"), "\"price\""},
      {"a line of a number", With("line_2", "12"), "\"line_2\""},
      {"a line null", With("line_1", "null"), "\"line_1\""},
      {"a level string without its start", With("line_1", R"("121")"), "level string"},
      {"a level string with another tap", With("line_2", R"("29")"), "level string"},
      {"gain zero", With("gain", "0"), "\"gain\""},
      {"gain a word", With("gain", R"("loud")"), "\"gain\""},
      {"gain too loud", With("gain", "40"), "\"gain\""},
      {"file a number", With("file", "3"), "\"file\""},
      {"songHash not hex", With("songHash", R"("not a hash at all")"), "\"songHash\""},
      {"songId a word", With("songId", R"("first")"), "\"songId\""},
      {"songId past its own id", With("songId", "10003"), "\"songId\""},
      {"songId a shipped id", With("songId", "7"), "\"songId\""},
      {"difficulty unknown", With("difficulty", R"("extreme")"), "\"difficulty\""},
      {"difficulty a number", With("difficulty", "1"), "\"difficulty\""},
      {"bpm zero", With("bpm", "0"), "\"bpm\""},
      {"bpm a word", With("bpm", R"("fast")"), "\"bpm\""},
      {"bpm too fast", With("bpm", "1000"), "\"bpm\""},
      {"tempo not a choice", With("tempo", "3"), "\"tempo\""},
      {"tempo a word", With("tempo", R"("double")"), "\"tempo\""},
      {"deep nesting in a field",
       With("name", "[]").replace(With("name", "[]").find("[]"), 2, deep), "deeper than"},
      {"a number", "7", "a number, not a level"},
      {"text", R"("level")", "text, not a level"},
      {"null", "null", "null, not a level"},
      {"a list", "[1, 2]", "a list, not a level"},
      {"deep nesting", deep, "a list, not a level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PlayerCatalogue read = ReadPlayerCatalogue(CatalogueAround(c.entry), "/d/levels.json");
    // A damaged entry must not make the whole file unreadable. The ASSERT checks here also guard
    // the indexing below, and a failed one ends the test without trying the remaining rows.
    ASSERT_TRUE(read.readable) << read.problem;
    ASSERT_EQ(read.levels.size(), 2u);
    EXPECT_EQ(read.levels[0].id, 10001);
    EXPECT_EQ(read.levels[1].id, 10003);
    ASSERT_EQ(read.skipped.size(), 1u);
    const std::string& line = read.skipped[0];
    EXPECT_NE(line.find("/d/levels.json"), std::string::npos) << line;
    // The entry is named by its place, counted from 1, because its id may be the very thing that
    // is wrong or absent.
    EXPECT_NE(line.find("entry 2"), std::string::npos) << line;
    EXPECT_NE(line.find(c.said), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // The bound matters for the deep rows: their input is over 200000 characters, so a line that
    // quoted the value whole would fail here.
    EXPECT_LT(line.size(), 400u) << line;
    // A left-out entry's id stays taken.
    EXPECT_EQ(read.nextId, 10004);
  }
}

// The level file's reading rules hold here too: a number may be written as text.
TEST(PlayerCatalogueTest, AGoodEntryReadsWholeAndNumbersMayBeText) {
  json entry = GoodEntry(10002);
  entry["id"] = "10002";
  // Spaces around the number are allowed as well as the quotes.
  entry["speed"] = " 610.5 ";
  entry.erase("gain");
  entry.erase("songHash");
  const PlayerCatalogue read =
      ReadPlayerCatalogue(json{{"Level", json::array({entry})}}.dump(), "levels.json");
  ASSERT_EQ(read.levels.size(), 1u) << (read.skipped.empty() ? "" : read.skipped[0]);
  const PlayerLevel& level = read.levels[0];
  EXPECT_EQ(level.id, 10002);
  EXPECT_EQ(level.name, "Night Drive");
  EXPECT_FLOAT_EQ(level.speed, 610.5f);
  // The five parts are joined in order, and the empty line_3 and line_4 add nothing.
  EXPECT_EQ(level.strLine, "0121213");
  EXPECT_FLOAT_EQ(level.gain, 1);
  EXPECT_EQ(level.sourceFile, "a.ogg");
  EXPECT_EQ(read.highestId, 10002);
  // Zero stands for no usable nextId; highestId is still worked out from the entries.
  EXPECT_EQ(read.nextId, 0) << "no nextId in the file";

  // What the import writes reads back as it was.
  PlayerLevel written = level;
  // 0.5, 128.5 and 1.5 are exact in binary, so a difference after the round trip is not a matter
  // of rounding.
  written.gain = 0.5f;
  written.songHash = "00000000deadbeef";
  // Below the level's own id of 10002, as a songId has to be to be accepted.
  written.songId = 10001;
  written.difficulty = 1;
  written.bpm = 128.5;
  written.tempo = 1.5;
  const PlayerCatalogue again = ReadPlayerCatalogue(
      json{{"Level", json::array({PlayerLevelJson(written)})}}.dump(), "levels.json");
  ASSERT_EQ(again.levels.size(), 1u);
  EXPECT_EQ(again.levels[0].strLine, written.strLine);
  EXPECT_EQ(again.levels[0].songHash, written.songHash);
  EXPECT_FLOAT_EQ(again.levels[0].gain, 0.5f);
  EXPECT_EQ(again.levels[0].songId, 10001);
  EXPECT_EQ(again.levels[0].SongOf(), 10001);
  EXPECT_EQ(again.levels[0].difficulty, 1);
  EXPECT_DOUBLE_EQ(again.levels[0].bpm, 128.5);
  EXPECT_DOUBLE_EQ(again.levels[0].tempo, 1.5);
  // A level of the old single-map imports is its own song.
  EXPECT_EQ(level.SongOf(), 10002);
  // With no difficulty in the entry the field reads -1, which keeps it apart from a stored value
  // such as the 1 above.
  EXPECT_EQ(level.difficulty, -1);
}

TEST(PlayerCatalogueTest, AFileThatIsNoCatalogueGivesOneLineAndNoLevels) {
  // The row cut to 50 characters ends inside the first entry, just after `"speed`, so a string, an
  // object and the list are all left open.
  const struct {
    const char* what;
    std::string text;
    const char* said;
  } cases[] = {
      {"not JSON", "{ not json", "is not JSON"},
      {"cut short", CatalogueAround("7").substr(0, 50), "is not JSON"},
      {"a list at its root", "[1, 2]", "holds a list"},
      {"Level not a list", R"({"Level": {"id": 10001}})", "\"Level\""},
      {"Level null", R"({"Level": null})", "\"Level\""},
      {"empty", "", "is not JSON"},
      {"deep nesting at the root", std::string(100000, '[') + std::string(100000, ']'),
       "holds a list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PlayerCatalogue read = ReadPlayerCatalogue(c.text, "/d/levels.json");
    // A fault of the whole file goes into `problem` with `readable` false, whereas a fault of one
    // entry goes into `skipped` and leaves the file readable.
    EXPECT_FALSE(read.readable);
    EXPECT_TRUE(read.levels.empty());
    EXPECT_NE(read.problem.find("/d/levels.json"), std::string::npos) << read.problem;
    EXPECT_NE(read.problem.find(c.said), std::string::npos) << read.problem;
    EXPECT_EQ(read.problem.find('\n'), std::string::npos) << read.problem;
  }
  // No "Level" at all is no level yet, not a broken file.
  EXPECT_TRUE(ReadPlayerCatalogue("{}", "levels.json").readable);
}

TEST(PlayerCatalogueTest, ABadNextIdIsSaidAndTheIdsOfTheEntriesStillCount) {
  // 10000 is a whole positive number, yet it is refused too: the entries already hold 10001 and
  // 10002.
  for (const char* next : {R"("soon")", "null", "-3", "10000", "[]"}) {
    SCOPED_TRACE(next);
    const std::string text = "{\"Level\": [" + GoodEntry(10001).dump() + ", " +
                             With("speed", "null") + "], \"nextId\": " + next + "}";
    const PlayerCatalogue read = ReadPlayerCatalogue(text, "levels.json");
    EXPECT_EQ(read.levels.size(), 1u);
    EXPECT_EQ(read.nextId, 0);
    EXPECT_EQ(read.highestId, 10002) << "the left-out entry's id counts";
    // One line for nextId and one for the entry with the null speed, with the nextId line first.
    ASSERT_EQ(read.skipped.size(), 2u);
    EXPECT_NE(read.skipped[0].find("\"nextId\""), std::string::npos) << read.skipped[0];
  }
}

// The boot screen and the menu both read the catalogue: its lines are said once a run.
TEST(PlayerCatalogueTest, TheGameSaysEachLineOnceAndPlaysTheGoodLevels) {
  // The levels and the memory of lines already said are static, so what an earlier test left
  // behind would change the counts below.
  GetDataOnGame::ResetCatalogueForTests();
  TextAsset asset;
  asset.name = "levels";
  asset.file = "/d/levels/levels.json";
  asset.text = CatalogueAround(With("name", "null"));
  // Has to exist before the first read, or the line it should count would be missed.
  LogCapture log;
  GetDataOnGame::getPlayerLevels(asset);
  // The same text and file name are reported a second time, standing in for the second screen; the
  // count must stay at one.
  ReportPlayerCatalogue(ReadPlayerCatalogue(asset.text, asset.file.string()));
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("entry 2")) << log.text();
  ASSERT_EQ(GetDataOnGame::listLevels.size(), 2u);
  EXPECT_EQ(GetDataOnGame::listLevels[0].id, 10001);
  EXPECT_EQ(GetDataOnGame::listLevels[1].id, 10003);
  // 0.75 differs from the 1 used when gain is absent, so it must have come from the file.
  EXPECT_FLOAT_EQ(GetDataOnGame::listLevels[0].gain, 0.75f);
  GetDataOnGame::ResetCatalogueForTests();
}

}  // namespace
}  // namespace zb
