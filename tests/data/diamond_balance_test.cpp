// The diamond balance: every change stays within 0 ... 2,147,483,647, purchases refuse bad
// prices, the writes of a purchase, a claim and a game's end are one update each, and two
// games on one store lose no update.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_manager.h"
#include "data/get_data_on_game.h"
#include "data/info_data_level.h"
#include "data/text_asset.h"
#include "platform/log.h"
#include "platform/store/memory_store.h"
#include "platform/store/progress_store.h"
#include "platform/world.h"
#include "temp_dir.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

// A memory store that remembers how each update arrived: one line per commit, naming the
// keys it wrote. A group written as separate commits could be cut by a kill.
class CommitLog final : public ProgressStore {
 public:
  std::vector<std::string> commits;
  int32_t GetInt(std::string_view key) override { return memory.GetInt(key); }
  // A plain write counts as a commit of its own, so a group written through separate calls shows
  // up as several entries in commits.
  void SetInt(std::string_view key, int32_t value) override {
    memory.SetInt(key, value);
    commits.push_back(std::string(key));
  }
  // Works out the batch's new values from the current ones first. Any outcome other than Apply
  // returns before a write, so a refused batch changes nothing and leaves no entry.
  bool Apply(const StoreBatch& batch) override {
    StoreBatch::Values values;
    if (batch.Evaluate([this](std::string_view k) { return TryGetInt(k); }, values) !=
        StoreBatch::Outcome::Apply)
      return false;
    std::string keys;
    for (const auto& [key, value] : values) {
      memory.SetInt(key, value);
      keys += (keys.empty() ? "" : " + ") + key;
    }
    // Pushed once after the loop, so a batch of two keys gives a single entry such as "Key Diamond
    // + Key Lock Level3".
    commits.push_back(keys);
    return true;
  }
  void DeleteAll() override { memory.DeleteAll(); }
  std::string Describe() const override { return "commit log"; }
  MemoryStore memory;
};

class LineLog {
 public:
  LineLog() {
    SetLogSink([this](LogLevel, std::string_view m) { lines.emplace_back(m); });
  }
  // The sink's lambda holds this object's address, so it has to be removed before lines is
  // destroyed.
  ~LineLog() { SetLogSink({}); }
  std::vector<std::string> lines;
};

class BalanceTest : public ::testing::Test {
 protected:
  BalanceTest() : world_(Services{.store = &store_}) {
    world_.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
    store_.commits.clear();  // the first run's defaults
  }
  int32_t Get(const std::string& key) { return store_.GetInt(key); }
  // Writes to the inner memory store directly, so a test's set-up values don't appear in commits.
  void Set(const std::string& key, int32_t value) { store_.memory.SetInt(key, value); }

  // Declared before world_, which keeps a pointer to it: the store is built first and destroyed
  // last.
  CommitLog store_;
  World world_;
};

const std::string kDiamond = "Key Diamond";

TEST_F(BalanceTest, EveryChangeStaysWithinZeroAndTheLargest32BitBalance) {
  struct Case {
    const char* what;
    int32_t before;
    int64_t add;
    int32_t after;
  };
  // In the fourth row 20 - 50 would be -30, and the balance stops at 0. In the fifth the -100 is
  // raised to 0 before the 7 is added, giving 7. In the last, 5 + INT64_MAX overflows even
  // int64_t, so the limit can't be checked on a plain sum.
  const Case cases[] = {
      {"a game's diamonds", 10, 4, 14},
      {"a video near the top stops at the top", INT32_MAX - 5, DATAMANAGER::kVideoRewardDiamonds,
       INT32_MAX},
      {"already at the top", INT32_MAX, 1, INT32_MAX},
      {"taking more than there is leaves 0", 20, -50, 0},
      {"a stored balance below 0 counts as 0", -100, 7, 7},
      {"a sum beyond 64 bits", 5, INT64_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(kDiamond, c.before);
    DATAMANAGER::AddDiamonds(c.add);
    EXPECT_EQ(Get(kDiamond), c.after);
  }
}

TEST_F(BalanceTest, PurchasesTakeOnlyWhatTheBalanceCoversAndRefuseBadPrices) {
  struct Case {
    const char* what;
    // Pasted unquoted into the JSON text, so a row chooses the JSON type too: 7.5 arrives as a
    // number, "ten" with its own quotes as a string.
    const char* priceJson;  // the level file's "price"
    int32_t balance;
    bool bought;
    int32_t after;
    bool line;  // one line naming the level
  };
  // A refused row leaves the balance as it was. Being one diamond short is an ordinary refusal
  // without a log line, while a bad price logs one. Unchecked, the price of -30 would turn 5 into
  // 35.
  const Case cases[] = {
      {"covered", "100", 150, true, 50, false},
      {"exactly covered", "100", 100, true, 0, false},
      {"one short", "100", 99, false, 99, false},
      {"free", "0", 0, true, 0, false},
      {"a negative price would pay the player", "-30", 5, false, 5, true},
      {"a price that is not whole reads 0 and would give the level away", "7.5", 5, false, 5, true},
      {"a price that is a word", "\"ten\"", 5, false, 5, true},
      {"a price beyond 32 bits", "3000000000", INT32_MAX, false, INT32_MAX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The catalogue is static and loads append to it, so without the reset the second row would
    // find two levels and listLevels[0] would still carry the first row's price.
    GetDataOnGame::ResetCatalogueForTests();
    GetDataOnGame::getJsonDataLevel(TextAsset{
        "levels",
        std::string(R"({"Level": [{"id": 6, "name": "Night Drive", "type": 2, "price": )") +
            c.priceJson + "}]}",
        {},
        {}});
    ASSERT_EQ(GetDataOnGame::listLevels.size(), 1u);
    Set(kDiamond, c.balance);
    // Each row uses level 6, so the unlock left by an earlier purchase has to be cleared.
    Set("Key Lock Level6", 0);
    // Starts listening only after the load, so the count covers what BuyLevel logs.
    LineLog log;
    EXPECT_EQ(DATAMANAGER::BuyLevel(GetDataOnGame::listLevels[0]), c.bought);
    EXPECT_EQ(Get(kDiamond), c.after);
    EXPECT_EQ(Get("Key Lock Level6"), c.bought ? 1 : 0);
    ASSERT_EQ(log.lines.size(), c.line ? 1u : 0u);
    if (c.line) {
      EXPECT_NE(log.lines[0].find("level 6"), std::string::npos) << log.lines[0];
    }
  }
  GetDataOnGame::ResetCatalogueForTests();
}

TEST_F(BalanceTest, ACharacterWithANegativePriceIsRefusedWithOneLine) {
  Set(kDiamond, 10);
  LineLog log;
  // Without the refusal, taking -500 from 10 would leave 510 diamonds.
  EXPECT_FALSE(DATAMANAGER::UnlockChar(4, -500));
  EXPECT_EQ(Get(kDiamond), 10);
  EXPECT_EQ(Get("Key Lock Char4"), 0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("character 4"), std::string::npos) << log.lines[0];
  EXPECT_TRUE(DATAMANAGER::lstCharRandom.empty() || DATAMANAGER::lstCharRandom.back() != 4);
}

// Each group is one commit: a kill can only leave all of it or none.
TEST_F(BalanceTest, EachGroupOfWritesIsOneCommit) {
  InfoDataLevel level(3, "Glass Steps", 450, 2, 40, "0121");
  Set(kDiamond, 100);
  EXPECT_TRUE(DATAMANAGER::BuyLevel(level));
  EXPECT_TRUE(DATAMANAGER::UnlockChar(7, 50));
  DATAMANAGER::StoreGameResult(&level, 4, 53, 2);
  EXPECT_TRUE(DATAMANAGER::ClaimMission(2, 100));
  // The refused second claim must also add no commit, which the list of exactly four entries below
  // confirms.
  EXPECT_FALSE(DATAMANAGER::ClaimMission(2, 100)) << "a claimed mission pays once";
  EXPECT_EQ(store_.commits, (std::vector<std::string>{
                                "Key Diamond + Key Lock Level3",
                                "Key Char Selected + Key Diamond + Key Lock Char7",
                                "Key Diamond + Key Perfect3 + Key Star Level3",
                                "Key Diamond + Key Mission Claimed2",
                            }));
  // 100 - 40 for the level - 50 for the character + 4 from the game + 100 from the mission = 114.
  EXPECT_EQ(Get(kDiamond), 100 - 40 - 50 + 4 + 100);
  EXPECT_EQ(Get("Key Perfect3"), 53);
  EXPECT_EQ(Get("Key Star Level3"), 2);
}

TEST_F(BalanceTest, AGameEndKeepsTheBestResults) {
  InfoDataLevel level(5, "Tide", 450, 0, 0, "0");
  Set("Key Perfect5", 80);
  Set("Key Star Level5", 1);
  // The two results are kept independently: 60 is below the stored 80 and is dropped, while 3
  // stars beat the stored 1.
  DATAMANAGER::StoreGameResult(&level, 0, 60, 3);
  EXPECT_EQ(Get("Key Perfect5"), 80);
  EXPECT_EQ(Get("Key Star Level5"), 3);
  DATAMANAGER::StoreGameResult(nullptr, 9, 100, 3);  // no level: only the diamonds
  EXPECT_EQ(Get(kDiamond), 9);
}

// Four games on one data folder, each adding one diamond at a time: none is lost.
TEST(BalanceAcrossGamesTest, FourGamesAddingAtOnceLoseNoDiamond) {
  const test::TempDir temp("zigbeat-balance");
  const fs::path& dir = temp.path();
  constexpr int kGames = 4, kAdds = 150;
  // Done before the forks, so no child writes first-run defaults over diamonds another child has
  // already added.
  OpenProgressStore(dir)->SetInt(DATAMANAGER::KeyOpenGame, 1);  // past the first run
  std::vector<pid_t> games;
  for (int g = 0; g < kGames; ++g) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SetLogSink([](LogLevel, std::string_view) {});
      auto store = OpenProgressStore(dir);
      {
        // The inner scope ends the world before the store it points to is closed.
        World world(Services{.store = store.get()});
        world.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
        for (int i = 0; i < kAdds; ++i) DATAMANAGER::AddDiamonds(1);
      }
      // _Exit runs no destructors, so the store has to be closed by hand here.
      store.reset();
      // Leaves at once, so the child neither returns into the test runner nor flushes output
      // buffers copied from the parent.
      std::_Exit(0);
    }
    games.push_back(pid);
  }
  for (pid_t pid : games) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  {
    auto store = OpenProgressStore(dir);
    // Read through a newly opened store once the children have ended: 4 games of 150 adds make
    // 600, and one lost update would leave less.
    EXPECT_EQ(store->GetInt(kDiamond), kGames * kAdds);
  }
}

}  // namespace
}  // namespace zb
