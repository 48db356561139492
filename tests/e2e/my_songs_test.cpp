// The player's own songs in the menu, played headless on the game's own host: a song file
// dropped onto the window becomes a card under MY SONGS, is played through by the bot, keeps
// its stars, and goes again with its x, leaving the data folder as it was; a file that is no
// song only says so.
#include "menu/my_songs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/data_manager.h"
#include "data/get_data_on_game.h"
#include "import/player_levels.h"
#include "menu_session.h"
#include "platform/log.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

class MySongsE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zb-my-songs-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The data folder's files but the progress store, each with its bytes.
std::map<std::string, std::string> FilesBesideTheStore(const fs::path& data) {
  std::map<std::string, std::string> files;
  if (!fs::exists(data)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), data).string();
    // The store, and the levels folder's lock file (empty, made by the first change).
    if (name.rfind("progress.db", 0) == 0 || name == "levels/.lock") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The store's keys that hold `text`, read from its file once the game has closed it.
std::set<std::string> StoredKeysHolding(const fs::path& data, const std::string& text) {
  std::set<std::string> keys;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((data / "progress.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT key FROM progress", -1, &q, nullptr);
    while (q && sqlite3_step(q) == SQLITE_ROW) {
      const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      if (key.find(text) != std::string::npos) keys.insert(key);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return keys;
}

// Frames until the song's import is over, at about real speed: the import runs in the
// game's own program beside the menu. Notes the furthest the bar got.
bool ImportOver(Session& s, float& furthestBar, bool& barShown) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + minutes(4);
  while (steady_clock::now() < deadline) {
    s.Frames(1);
    MySongs* my = MySongs::ins.get();
    if (!my) return false;
    if (!my->importing()) return true;
    barShown = barShown || my->ImportPanel->activeInHierarchy();
    furthestBar = std::max(furthestBar, my->ImportBar->clipTopRight.x);
    std::this_thread::sleep_for(milliseconds(5));
  }
  return false;
}

InfoLevel& CardOfLevel(int id) {
  GameObject* card = MENUGAMEMANAGER::ins->CardOf(id);
  EXPECT_NE(card, nullptr) << "no card for level " << id;
  return *card->GetComponent<InfoLevel>();
}

// A player's first own song, from the drop to its removal.
TEST_F(MySongsE2ETest, ADroppedSongIsPlayedKeepsItsStarsAndGoesWithoutATrace) {
  const fs::path data = dir_ / "data";
  const fs::path song = dir_ / "Night Drive.ogg";
  fs::copy_file(fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / "1.ogg", song);
  std::map<std::string, std::string> before;
  int id = 0;
  {
    Session s(data, "nofill");
    ASSERT_TRUE(s.OpenMenu());
    before = FilesBesideTheStore(data);
    // The heading is there from the start, last, with no song under it yet.
    const int cardsAtOpen = s.Content().childCount();
    EXPECT_EQ(s.Content().GetChild(cardsAtOpen - 1)->name(), kMySongsHeadingObject);

    s.Drop(song.string());
    float furthestBar = 0;
    bool barShown = false;
    ASSERT_TRUE(ImportOver(s, furthestBar, barShown));
    EXPECT_TRUE(barShown) << "the progress bar shows while the song imports";
    EXPECT_GT(furthestBar, 0.5f) << "the bar follows the import's steps";
    EXPECT_FALSE(MySongs::ins->ImportPanel->activeInHierarchy());
    EXPECT_FALSE(MySongs::ins->ImportFailed->activeInHierarchy())
        << MySongs::ins->ImportFailedText->text;

    const std::vector<PlayerLevel> mine = PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List();
    ASSERT_EQ(mine.size(), 3u) << "one song, three maps";
    id = mine[1].id;  // the import's own choice: normal
    EXPECT_GE(id, kFirstPlayerLevelId);
    // The new card follows the heading; the list has come to the card.
    EXPECT_EQ(s.Content().childCount(), cardsAtOpen + 1);
    InfoLevel& card = CardOfLevel(id);
    EXPECT_EQ(card.NAMESONG->text, "Night Drive");
    EXPECT_EQ(card.ID->text, kPlayersSongMark);
    EXPECT_FALSE(card.PRICE->gameObject().activeSelf()) << "a player's song is free";
    EXPECT_TRUE(card.Remove->activeSelf());
    s.Frames(2);
    EXPECT_NEAR(card.BG_Star->gameObject().position().y, kMenuCardRestY, 1);

    s.Tap(0, kMenuCardRestY);
    ASSERT_TRUE(s.RunUntil([&] { return s.world().activeScene() == kGameplayScene; }, 60));
    ASSERT_TRUE(s.RunUntil([&] { return s.EndScreenShown(); }, 60 * 240))
        << "the bot wins the player's song and the end screen opens";
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyStarLevel + std::to_string(id)), 3);
    const int perfect = DATAMANAGER::getData(DATAMANAGER::KeyPerfect + std::to_string(id));
    EXPECT_GT(perfect, 0);
    s.Frames(30);
    s.TapObject("ButtonHome");
    ASSERT_TRUE(s.OpenMenu());

    // Back in the menu, on the song just played, its stars and percent shown.
    InfoLevel& played = CardOfLevel(id);
    EXPECT_EQ(played.BG_Star->pictureName(), "stage_star_3");
    EXPECT_EQ(played.PERFECTPERCENT->text, std::to_string(perfect) + "% PERFECT");
    EXPECT_NEAR(played.BG_Star->gameObject().position().y, kMenuCardRestY, 1);

    // The x asks first; keeping the song changes nothing.
    GameObject* ask = s.world().Find("REMOVESONG");
    ASSERT_NE(ask, nullptr);
    auto tapX = [&] {
      const Vec3 x = CardOfLevel(id).Remove->position();
      s.Tap(x.x, x.y);
    };
    tapX();
    ASSERT_TRUE(ask->activeSelf());
    EXPECT_EQ(MySongs::ins->RemoveAskName->text, "Night Drive");
    s.TapObject("No");
    EXPECT_FALSE(ask->activeSelf());
    EXPECT_NE(MENUGAMEMANAGER::ins->CardOf(id), nullptr);
    EXPECT_EQ(PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List().size(), 3u);

    tapX();
    ASSERT_TRUE(ask->activeSelf());
    s.TapObject("Yes");
    EXPECT_FALSE(ask->activeSelf());
    EXPECT_EQ(MENUGAMEMANAGER::ins->CardOf(id), nullptr);
    EXPECT_TRUE(PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List().empty());
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyStarLevel + std::to_string(id)), 0);
    // The shipped levels' progress stays.
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyLockLevel + "1"), 1);
  }
  // The songs and maps are gone, the catalogue names no level, the store no key of it.
  std::map<std::string, std::string> after = FilesBesideTheStore(data);
  const std::string catalogue = "levels/levels.json";
  ASSERT_TRUE(after.count(catalogue));
  EXPECT_EQ(after[catalogue].find("\"id\""), std::string::npos) << after[catalogue];
  after.erase(catalogue);
  EXPECT_EQ(after, before);
  EXPECT_EQ(StoredKeysHolding(data, std::to_string(id)), std::set<std::string>{});
  EXPECT_TRUE(song.has_filename() && fs::exists(song)) << "the dropped file itself stays";
}

// One song, three maps: the card shows the song's tempo and an EASY / NORMAL / HARD switch,
// each map is won by the bot with stars of its own, and a tempo of twice the one heard lays
// the maps again.
TEST_F(MySongsE2ETest, ASongsThreeMapsAreSwitchedWonAndLaidAgainAtTwiceTheTempo) {
  const fs::path data = dir_ / "data";
  const fs::path song = dir_ / "Three Ways.ogg";
  fs::copy_file(fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / "1.ogg", song);
  Session s(data, "nofill");
  ASSERT_TRUE(s.OpenMenu());
  s.Drop(song.string());
  float bar = 0;
  bool shown = false;
  ASSERT_TRUE(ImportOver(s, bar, shown));
  ASSERT_FALSE(MySongs::ins->ImportFailed->activeInHierarchy())
      << MySongs::ins->ImportFailedText->text;
  const std::vector<PlayerLevel> mine = PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List();
  ASSERT_EQ(mine.size(), 3u);
  const int easy = mine[0].id, normal = mine[1].id, hard = mine[2].id;
  EXPECT_EQ(normal, easy + 1);
  EXPECT_EQ(hard, easy + 2);

  InfoLevel& card = CardOfLevel(normal);
  ASSERT_TRUE(card.Tempo->activeInHierarchy());
  ASSERT_TRUE(card.Difficulty->activeInHierarchy());
  char bpm[32];
  std::snprintf(bpm, sizeof bpm, "%.0f BPM", mine[1].bpm);
  EXPECT_EQ(card.TEMPO->text, bpm);

  // Each map by its switch, won by the bot: its own stars and percent.
  int onCard = normal;  // the map the card shows (the menu lays its cards anew each time)
  auto winOn = [&](int d, int id) {
    const Vec3 b = CardOfLevel(onCard).DifficultyButtons[d]->position();
    s.Tap(b.x, b.y);
    ASSERT_EQ(CardOfLevel(id).infoDataLevel->id, id);
    onCard = id;
    s.Tap(0, kMenuCardRestY);
    ASSERT_TRUE(s.RunUntil([&] { return s.world().activeScene() == kGameplayScene; }, 60));
    ASSERT_TRUE(s.RunUntil([&] { return s.EndScreenShown(); }, 60 * 240));
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyStarLevel + std::to_string(id)), 3) << id;
    s.Frames(30);
    s.TapObject("ButtonHome");
    ASSERT_TRUE(s.OpenMenu());
    // Back on the map just played.
    EXPECT_EQ(CardOfLevel(id).BG_Star->pictureName(), "stage_star_3");
  };
  winOn(0, easy);
  EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyStarLevel + std::to_string(normal)), 0)
      << "a map's stars are its own";
  winOn(2, hard);
  EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyStarLevel + std::to_string(easy)), 3);

  // The tempo: twice the one heard lays every map again, from the analysis kept.
  const Vec3 t = CardOfLevel(hard).Tempo->position();
  s.Tap(t.x, t.y);
  GameObject* ask = s.world().Find("TEMPOASK");
  ASSERT_NE(ask, nullptr);
  ASSERT_TRUE(ask->activeSelf());
  s.TapObject("Twice");
  EXPECT_FALSE(ask->activeSelf());
  ASSERT_TRUE(ImportOver(s, bar, shown));
  ASSERT_FALSE(MySongs::ins->ImportFailed->activeInHierarchy())
      << MySongs::ins->ImportFailedText->text;
  const std::vector<PlayerLevel> twice = PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List();
  ASSERT_EQ(twice.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(twice[k].id, mine[k].id);
    EXPECT_DOUBLE_EQ(twice[k].tempo, 2);
    EXPECT_NEAR(twice[k].bpm, 2 * mine[k].bpm, 0.02);
  }
  EXPECT_NE(twice[0].strLine, mine[0].strLine) << "the easy map is laid again on the new beats";
  std::snprintf(bpm, sizeof bpm, "%.0f BPM", twice[2].bpm);
  EXPECT_EQ(CardOfLevel(hard).TEMPO->text, bpm);
  EXPECT_EQ(GetDataOnGame::Find(easy)->strLine, twice[0].strLine) << "the game plays the new map";
  const std::string analysis =
      (PlayerLevelStore::FolderIn(data) / "Analysis" / (std::to_string(easy) + ".json")).string();
  std::ifstream in(analysis);
  const nlohmann::json kept = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(kept.is_object()) << analysis;
  EXPECT_EQ(kept["tempo"], 2);
  EXPECT_GT(kept["beats"].size(), kept["heardBeats"].size() * 3 / 2);

  // The x removes the song whole: its three maps, songs and analysis.
  const Vec3 x = CardOfLevel(hard).Remove->position();
  s.Tap(x.x, x.y);
  s.TapObject("Yes");
  EXPECT_TRUE(PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List().empty());
  for (const char* sub : {"Maps", "Musics", "Analysis"})
    EXPECT_TRUE(fs::is_empty(PlayerLevelStore::FolderIn(data) / sub)) << sub;
}

// A dropped file that is no song gives the import's one line in a pop-up and leaves the
// menu and the player's folder as they were.
TEST_F(MySongsE2ETest, AFileThatIsNoSongOnlySaysSo) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"notes.ogg", "these are words, not a song\n", "notes.ogg"},
      {"empty.wav", "", "empty.wav"},
      {"gone.ogg", "", "nosuchfile"},  // dropped, then removed before the import reads it
  };
  const fs::path data = dir_ / "data";
  Session s(data, "nofill");
  ASSERT_TRUE(s.OpenMenu());
  const int cards = s.Content().childCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = dir_ / c.file;
    std::ofstream(file, std::ios::binary) << c.bytes;
    if (std::string(c.says) == "nosuchfile") fs::remove(file);
    s.Drop(file.string());
    float bar = 0;
    bool shown = false;
    ASSERT_TRUE(ImportOver(s, bar, shown));
    GameObject* popup = MySongs::ins->ImportFailed.get();
    ASSERT_TRUE(popup->activeSelf());
    std::string said = MySongs::ins->ImportFailedText->text;
    std::erase_if(said, [](char ch) { return ch == '\n' || ch == ' '; });
    EXPECT_NE(said.find(std::string(c.says) == "nosuchfile" ? c.file : c.says), std::string::npos)
        << MySongs::ins->ImportFailedText->text;
    s.Press(Key::Escape);  // closes the pop-up
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_EQ(s.Content().childCount(), cards);
    EXPECT_TRUE(PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List().empty());
    EXPECT_TRUE(FilesBesideTheStore(data / "levels").empty());
  }
}

// A second song dropped while one imports waits its turn and becomes a card of its own.
TEST_F(MySongsE2ETest, ASecondSongDroppedWhileOneImportsWaitsItsTurn) {
  const fs::path data = dir_ / "data";
  const fs::path first = dir_ / "First.ogg", second = dir_ / "Second.ogg";
  fs::copy_file(fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / "1.ogg", first);
  fs::copy_file(fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / "2.ogg", second);
  Session s(data, "nofill");
  ASSERT_TRUE(s.OpenMenu());
  const int cards = s.Content().childCount();
  s.Drop(first.string());
  s.Drop(second.string());
  EXPECT_TRUE(MySongs::ins->importing());
  EXPECT_EQ(MySongs::ins->waiting(), 1u);
  float bar = 0;
  bool shown = false;
  ASSERT_TRUE(ImportOver(s, bar, shown));
  EXPECT_FALSE(MySongs::ins->ImportFailed->activeInHierarchy())
      << MySongs::ins->ImportFailedText->text;
  const std::vector<PlayerLevel> mine = PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List();
  ASSERT_EQ(mine.size(), 6u);
  EXPECT_EQ(mine[0].name, "First");
  EXPECT_EQ(mine[3].name, "Second");
  EXPECT_EQ(s.Content().childCount(), cards + 2) << "a card a song";
  EXPECT_EQ(CardOfLevel(mine[4].id).NAMESONG->text, "Second");
}

// The names of the import staging folders in the player's folder.
std::vector<std::string> StagingFolders(const fs::path& data) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(PlayerLevelStore::FolderIn(data), ec))
    if (e.path().filename().string().rfind(".import-", 0) == 0)
      names.push_back(e.path().filename().string());
  return names;
}

// The game closing while a song imports: the import is stopped, its process gone, and what
// it had begun is cleared; the song is no level.
TEST_F(MySongsE2ETest, LeavingTheMenuMidImportStopsItAndKeepsNothing) {
  const fs::path data = dir_ / "data";
  const fs::path song = dir_ / "Half Way.ogg";
  fs::copy_file(fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / "1.ogg", song);
  pid_t pid = 0;
  {
    Session s(data, "nofill");
    ASSERT_TRUE(s.OpenMenu());
    s.Drop(song.string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (StagingFolders(data).empty() && MySongs::ins->importing() &&
           std::chrono::steady_clock::now() < deadline)
      s.Frames(1);
    ASSERT_TRUE(MySongs::ins->importing()) << "the import ended before its work could be seen";
    const std::vector<std::string> staging = StagingFolders(data);
    ASSERT_EQ(staging.size(), 1u);
    pid = static_cast<pid_t>(std::stol(staging[0].substr(8)));
  }
  EXPECT_TRUE(StagingFolders(data).empty());
  EXPECT_NE(kill(pid, 0), 0) << "the import's process is gone";
  EXPECT_TRUE(PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List().empty());
  EXPECT_TRUE(FilesBesideTheStore(data / "levels").empty());
}

// A song the player has already asks before it becomes a second level: CANCEL keeps the
// folder as it is, IMPORT AGAIN makes the new level.
TEST_F(MySongsE2ETest, ASongDroppedAgainAsksBeforeItIsImportedOnceMore) {
  const fs::path data = dir_ / "data";
  const fs::path song = dir_ / "Twice.ogg", copy = dir_ / "Twice again.ogg";
  fs::copy_file(fs::path(ZIGBEAT_TEST_ASSETS) / "Musics" / "1.ogg", song);
  fs::copy_file(song, copy);
  Session s(data, "nofill");
  ASSERT_TRUE(s.OpenMenu());
  float bar = 0;
  bool shown = false;
  s.Drop(song.string());
  ASSERT_TRUE(ImportOver(s, bar, shown));
  const int cards = s.Content().childCount();
  const std::map<std::string, std::string> once = FilesBesideTheStore(data);
  GameObject* ask = s.world().Find("ALREADYIMPORTED");
  ASSERT_NE(ask, nullptr);

  s.Drop(copy.string());
  ASSERT_TRUE(ImportOver(s, bar, shown));
  ASSERT_TRUE(ask->activeSelf());
  EXPECT_FALSE(MySongs::ins->ImportFailed->activeInHierarchy())
      << MySongs::ins->ImportFailedText->text;
  EXPECT_EQ(MySongs::ins->AlreadyAskName->text, "as Twice");
  s.TapObject("Cancel");
  EXPECT_FALSE(ask->activeSelf());
  EXPECT_EQ(s.Content().childCount(), cards);
  EXPECT_EQ(FilesBesideTheStore(data), once);

  s.Drop(copy.string());
  ASSERT_TRUE(ImportOver(s, bar, shown));
  ASSERT_TRUE(ask->activeSelf());
  s.TapObject("Again");
  EXPECT_FALSE(ask->activeSelf());
  ASSERT_TRUE(ImportOver(s, bar, shown));
  EXPECT_FALSE(MySongs::ins->ImportFailed->activeInHierarchy())
      << MySongs::ins->ImportFailedText->text;
  EXPECT_EQ(s.Content().childCount(), cards + 1);
  const std::vector<PlayerLevel> mine = PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List();
  ASSERT_EQ(mine.size(), 6u);
  EXPECT_EQ(mine[3].name, "Twice again");
}

// A player's level made by hand from shipped level `from`: its entry, map and song under `id`.
nlohmann::ordered_json HandMadeLevel(const fs::path& levels, int from, int id) {
  const fs::path assets = ZIGBEAT_TEST_ASSETS;
  fs::create_directories(levels / "Maps");
  fs::create_directories(levels / "Musics");
  fs::copy_file(assets / "Maps" / (std::to_string(from) + ".json"),
                levels / "Maps" / (std::to_string(id) + ".json"));
  fs::copy_file(assets / "Musics" / (std::to_string(from) + ".ogg"),
                levels / "Musics" / (std::to_string(id) + ".ogg"));
  std::ifstream in(assets / "levels.json");
  const nlohmann::ordered_json shipped = nlohmann::ordered_json::parse(in);
  nlohmann::ordered_json entry = shipped["Level"][from - 1];
  entry["id"] = id;
  entry["name"] = "Mine " + std::to_string(id);
  entry["type"] = 0;
  entry["price"] = 0;
  return entry;
}

// A catalogue the player damaged: the menu opens, the good levels have their cards and play,
// and the bad entry has no card and is named once in the run.
TEST_F(MySongsE2ETest, ADamagedCatalogueNamesTheBadEntryOnceAndTheRestPlays) {
  struct Case {
    const char* what;
    const char* key;    // the field of level 10002 that is changed (nullptr: the entry)
    std::string value;  // its JSON
    bool bad = true;    // false: the entry reads as a level
  };
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const Case cases[] = {
      {"an id of text", "id", R"("ten")"},
      {"an id written as text", "id", R"("10002")", false},
      {"a null id", "id", "null"},
      {"a speed of text", "speed", R"("fast")"},
      {"a name that is null", "name", "null"},
      {"a gain out of range", "gain", "1000"},
      {"a line that is a number", "line_2", "1212"},
      {"a deep nesting", "name", deep},
      {"a number for a level", nullptr, "7"},
      {"a deep nesting for a level", nullptr, deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path data = dir_ / "data";
    fs::remove_all(data);
    const fs::path levels = PlayerLevelStore::FolderIn(data);
    nlohmann::ordered_json first = HandMadeLevel(levels, 1, 10001);
    nlohmann::ordered_json damaged = HandMadeLevel(levels, 1, 10002);
    nlohmann::ordered_json third = HandMadeLevel(levels, 2, 10003);
    std::string damagedText;
    if (c.key) {
      damaged[c.key] = "@";
      damagedText = damaged.dump();
      damagedText.replace(damagedText.find("\"@\""), 3, c.value);
    } else {
      damagedText = c.value;
    }
    std::ofstream(levels / "levels.json")
        << "{\"Level\": [" << first.dump() << ", " << damagedText << ", " << third.dump() << "]}";
    LogCapture log;
    Session s(data, "nofill");
    ASSERT_TRUE(s.OpenMenu());
    EXPECT_NE(MENUGAMEMANAGER::ins->CardOf(10001), nullptr);
    EXPECT_NE(MENUGAMEMANAGER::ins->CardOf(10003), nullptr);
    EXPECT_EQ(MENUGAMEMANAGER::ins->CardOf(10002) != nullptr, !c.bad);
    int named = 0;
    for (size_t at = 0; (at = log.text().find("levels.json: entry 2", at)) != std::string::npos;
         ++at)
      ++named;
    EXPECT_EQ(named, c.bad ? 1 : 0) << log.text();

    // The good level after the bad one plays to its end screen.
    GameObject& card = CardOfLevel(10003).gameObject();
    const Vec3 at = s.Content().localPosition();
    s.Content().SetLocalPosition({at.x, at.y + kMenuCardRestY - card.position().y, at.z});
    s.Frames(2);
    s.Tap(0, kMenuCardRestY);
    ASSERT_TRUE(s.RunUntil([&] { return s.world().activeScene() == kGameplayScene; }, 60));
    ASSERT_TRUE(s.RunUntil([&] { return s.EndScreenShown(); }, 60 * 240));
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyStarLevel + "10003"), 3);
  }
}

// A catalogue that is no level file at all: said once, left as it is, and the shipped game
// runs.
TEST_F(MySongsE2ETest, ACatalogueThatCannotBeReadIsSaidOnceAndTheShippedGameRuns) {
  const fs::path data = dir_ / "data";
  const fs::path levels = PlayerLevelStore::FolderIn(data);
  fs::create_directories(levels);
  std::ofstream(levels / "levels.json") << "{\"Level\": [{\"id\": 10001,";
  {
    LogCapture log;
    Session s(data, "nofill");
    ASSERT_TRUE(s.OpenMenu());
    EXPECT_NE(MENUGAMEMANAGER::ins->CardOf(1), nullptr);
    EXPECT_EQ(MENUGAMEMANAGER::ins->CardOf(10001), nullptr);
    int said = 0;
    for (size_t at = 0; (at = log.text().find("levels.json", at)) != std::string::npos; ++at)
      ++said;
    EXPECT_EQ(said, 1) << log.text();
    s.Tap(0, kMenuCardRestY);
    ASSERT_TRUE(s.RunUntil([&] { return s.world().activeScene() == kGameplayScene; }, 60));
    ASSERT_TRUE(s.RunUntil([&] { return s.EndScreenShown(); }, 60 * 240));
  }
  std::ifstream in(levels / "levels.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"Level\": [{\"id\": 10001,");
}

}  // namespace
}  // namespace zb
