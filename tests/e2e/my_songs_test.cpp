// The player's own songs in the menu, played headless on the game's own host: a song file
// dropped onto the window becomes a card under MY SONGS, is played through by the bot, keeps
// its stars, and goes again with its x, leaving the data folder as it was; a file that is no
// song only says so.
#include "menu/my_songs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "data/data_manager.h"
#include "data/get_data_on_game.h"
#include "import/player_levels.h"
#include "menu_session.h"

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
    if (name.rfind("progress.db", 0) == 0) continue;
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
    ASSERT_EQ(mine.size(), 1u);
    id = mine[0].id;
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
    EXPECT_EQ(PlayerLevelStore(data, ZIGBEAT_TEST_ASSETS).List().size(), 1u);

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

}  // namespace
}  // namespace zb
