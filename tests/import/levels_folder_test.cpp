// The rules every job that adds to the player's levels folder follows: the ids it may take
// (past the shipped ones, the catalogue and any file left behind), the names it refuses, the
// song it finds already there, and the staging folder it works in.
#include "import/levels_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

// The parent folders are made first, so a case can name "Maps/10007.json" in a folder that is
// still empty. A file already there is overwritten.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// An id is read from the digits before the first dot, and whatever follows that dot is ignored, so
// a ".json.bak" still holds its id. 0 stands for "no id". The bounds are tried on both sides:
// 2147483647 is INT32_MAX and counts, while one more gives 0 instead of wrapping to a negative id.
TEST(LevelsFolderIds, TheIdAFileIsNamedFor) {
  const struct {
    const char* name;
    int32_t id;
  } cases[] = {
      {"10001.json", 10001},
      {"10001.json.bak", 10001},
      {"10002.ogg", 10002},
      {"10003", 10003},
      {"2147483647.bin", INT32_MAX},
      {"2147483648.json", 0},  // past every id a level can have
      {"9999999999.json", 0},
      {"12345678901.json", 0},  // more digits than an id holds
      {"level.json", 0},
      {"12a.json", 0},
      {".lock", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IdOfFileName(c.name), c.id) << c.name;
}

// A shipped id of 50000 moves the first free id by one only, just as a shipped 10001 does, so the
// answer is not one past the highest shipped id. A missing or broken levels.json falls back to the
// player's first id and does not fail.
TEST(LevelsFolderIds, TheFirstFreeIdKeepsClearOfTheShippedOnes) {
  const struct {
    const char* why;
    const char* levelsJson;  // nullptr: no levels.json
    int32_t first;
  } cases[] = {
      {"no shipped levels file", nullptr, kFirstPlayerLevelId},
      {"a broken one", "{\"Level\": [", kFirstPlayerLevelId},
      {"shipped ids below the player's", R"({"Level": [{"id": 1}, {"id": 7}, {"id": "x"}]})",
       kFirstPlayerLevelId},
      {"a shipped id at the player's first", R"({"Level": [{"id": 3}, {"id": 10001}]})",
       kFirstPlayerLevelId + 1},
      {"one far past it", R"({"Level": [{"id": 50000}]})", kFirstPlayerLevelId + 1},
  };
  for (const auto& c : cases) {
    test::TempDir assets("zigbeat-lf-assets");
    // With nullptr no file is written at all, which is a different case from a levels.json that is
    // there and does not parse.
    if (c.levelsJson) Write(assets.path() / "levels.json", c.levelsJson);
    EXPECT_EQ(FirstFreeId(assets.path()), c.first) << c.why;
  }
}

TEST(LevelsFolderIds, TheNextIdIsPastTheCatalogueAndEveryFileLeftBehind) {
  const struct {
    const char* why;
    const char* catalogue;  // nullptr: none
    std::vector<const char*> files;
    // A song takes three ids in a row, so the last possible start is INT32_MAX - 2. A file named
    // 2147483644 leaves 2147483645 to 2147483647, which just fit; one named 2147483645 leaves two
    // ids, and the answer is nullopt.
    std::optional<int32_t> next;  // nullopt: every id is used
  } cases[] = {
      {"an empty folder", nullptr, {}, 10001},
      {"the catalogue's nextId (ids of levels removed stay given)",
       R"({"Level": [], "nextId": 10040})",
       {},
       10040},
      {"an entry the catalogue leaves out", R"({"Level": [{"id": 10020}]})", {}, 10021},
      {"a map no entry names (a job killed before its catalogue)",
       nullptr,
       {"Maps/10007.json", "Maps/10003.json.bak"},
       10008},
      {"a song", nullptr, {"Musics/10011.ogg"}, 10012},
      {"an analysis", nullptr, {"Analysis/10013.json"}, 10014},
      {"names no level's id can be",
       nullptr,
       {"Maps/9999999999.json", "Maps/notes.txt", "Musics/12a.ogg"},
       10001},
      {"room for a song's three ids at the last there are",
       nullptr,
       {"Maps/2147483644.json"},
       INT32_MAX - 2},
      {"no room for them", nullptr, {"Maps/2147483645.json"}, std::nullopt},
      {"a file beside the folders", nullptr, {"10050.json"}, 10001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempDir data("zigbeat-lf-levels");
    if (c.catalogue) Write(data.path() / kCatalogueFile, c.catalogue);
    // The text "x" is no JSON, song or analysis: a file holds its id by its name alone, whatever
    // is in it.
    for (const char* file : c.files) Write(data.path() / file, "x");
    std::string error;
    std::optional<InsideFolder> levels = InsideFolder::Open(data.path(), false, error);
    ASSERT_TRUE(levels) << error;
    const PlayerCatalogue catalogue = ReadCatalogueIn(*levels);
    // A folder without a catalogue has to read as readable too, since most cases write none.
    ASSERT_TRUE(catalogue.readable) << catalogue.problem;
    EXPECT_EQ(NextFreeId(kFirstPlayerLevelId, *levels, catalogue), c.next);
  }
  // From the first free id given, and never through a link in place of Maps/.
  test::TempDir data("zigbeat-lf-levels"), elsewhere("zigbeat-lf-elsewhere");
  // Were the link followed, this file would push the next id to 20001. The expected 10002 shows
  // both that the link is passed over and that counting starts at the id given, not at 10001.
  Write(elsewhere.path() / "20000.json", "x");
  fs::create_directory_symlink(elsewhere.path(), data.path() / "Maps");
  std::string error;
  std::optional<InsideFolder> levels = InsideFolder::Open(data.path(), false, error);
  ASSERT_TRUE(levels) << error;
  EXPECT_EQ(NextFreeId(10002, *levels, PlayerCatalogue{}), 10002);
}

// The length limit is inclusive: kLongestLevelName characters stay, one more is refused. Two dots
// are refused even inside a word, and DEL (0x7f) counts as a control character, while accented
// letters and symbols pass.
TEST(LevelsFolderNames, ANameThatReadsAsAPathOrIsNoLabelIsRefused) {
  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {"My Song", true},
      {"Caf\u00e9 \u266a", true},
      {std::string(kLongestLevelName, 'a'), true},
      {std::string(kLongestLevelName + 1, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"a..b", false},
      {"songs/mine", false},
      {"songs\\mine", false},
      {"tab\there", false},
      {"bell\x7f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NameStaysInside(c.name), c.stays) << c.name;
}

TEST(LevelsFolderSongs, TheSameSongIsFoundByItsHashAndNoHashIsNoSong) {
  PlayerCatalogue catalogue;
  // Two entries, so that the search has to get past one without a hash before it reaches the
  // match.
  catalogue.levels.resize(2);
  catalogue.levels[0].id = 10001;  // an entry of an older game: no hash
  catalogue.levels[1].id = 10004;
  catalogue.levels[1].songHash = "abc";
  const PlayerLevel* same = SameSong(catalogue, "abc");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->id, 10004);
  // This differs from the stored hash in its last character only, so a match on the beginning is
  // not enough.
  EXPECT_EQ(SameSong(catalogue, "abd"), nullptr);
  EXPECT_EQ(SameSong(catalogue, ""), nullptr) << "a song with no hash is no other song";
}

TEST(LevelsFolderStaging, AStagingFolderIsFreshRunningWhileItLivesAndGoneAfter) {
  test::TempDir data("zigbeat-lf-levels");
  // What a process that had this PID before left.
  Write(data.path() / ".import-1-f1" / "Maps" / "10001.json", "old");
  std::string error;
  std::optional<InsideFolder> levels = InsideFolder::Open(data.path(), false, error);
  ASSERT_TRUE(levels) << error;
  {
    // The inner scope ends the staging's life before the last check, and its destructor is what
    // removes the folder. `levels` is declared outside, so it outlives the staging.
    Staging staging;
    ASSERT_TRUE(staging.Begin(*levels, ".import-1-f1", error)) << error;
    EXPECT_FALSE(fs::exists(data.path() / ".import-1-f1" / "Maps")) << "begun afresh";
    // A second handle on the same folder stands in for another job looking at it. Its TryLock must
    // fail while the staging lives, even though both are in one process.
    std::optional<InsideFolder> again = levels->Sub(".import-1-f1", false, error);
    ASSERT_TRUE(again) << error;
    EXPECT_FALSE(again->TryLock(kRunningFile).has_value()) << "marked running";
    // A file is left inside, so the removal at the end has to deal with a folder that is not
    // empty.
    EXPECT_TRUE(staging.folder->WriteWhole("song.ogg", "x", error)) << error;
  }
  EXPECT_FALSE(fs::exists(data.path() / ".import-1-f1")) << "gone with all it held";
}

}  // namespace
}  // namespace zb
