// Tables of rows beside the keys: rows read back newest first, picked by a column and
// limited, on every store; a row lands with its batch's writes or not at all (a refused
// batch adds none); a store file made before the table existed opens as it was and gains
// it; rows that could not be saved read back and are saved later; a row that does not fit
// its table is left out with one line.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "platform/log.h"
#include "platform/store/memory_store.h"
#include "platform/store/progress_store.h"
#include "platform/store/saved_store.h"
#include "platform/store/sqlite_store.h"
#include "temp_dir.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using Type = StoreTable::Type;

const StoreTable kGames{"games", {{"level", Type::Integer}, {"score", Type::Real},
                                  {"who", Type::Text}}};

StoreRow Game(int64_t level, double score, std::string who) {
  return {level, score, std::move(who)};
}

// Every line logged while it lives.
class LevelLog {
 public:
  LevelLog() {
    SetLogSink([this](LogLevel, std::string_view m) { lines.emplace_back(m); });
  }
  ~LevelLog() { SetLogSink({}); }
  std::string Text() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  std::vector<std::string> lines;
};

enum class Kind { Memory, Sqlite, Saved };

class StoreRowsTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override { Open(); }
  void Open() {
    store_.reset();
    if (GetParam() == Kind::Memory) {
      store_ = std::make_unique<MemoryStore>();
      return;
    }
    auto opened = SqliteStore::Open(dir_.path() / "progress.db");
    ASSERT_EQ(opened.status, SqliteStore::OpenStatus::Ok) << opened.reason;
    store_ = std::move(opened.store);
    if (GetParam() == Kind::Saved) store_ = std::make_unique<SavedStore>(std::move(store_), [] {});
  }
  void Reopen() {
    if (GetParam() != Kind::Memory) Open();
  }
  test::TempDir dir_{"zigbeat-rows"};
  std::unique_ptr<ProgressStore> store_;
};

TEST_P(StoreRowsTest, RowsReadBackNewestFirstPickedByAColumnAndLimited) {
  EXPECT_TRUE(store_->Rows(kGames).empty()) << "a table never written reads empty";
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(store_->Apply(StoreBatch().AddRow(kGames, Game(i % 2 + 1, i * 1.5, "p'" + std::to_string(i)))));
  Reopen();
  const std::vector<StoreRow> all = store_->Rows(kGames);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.front(), Game(1, 6.0, "p'4"));
  EXPECT_EQ(all.back(), Game(1, 0.0, "p'0"));
  const std::vector<StoreRow> two = store_->Rows(kGames, "level", 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], Game(2, 4.5, "p'3"));
  EXPECT_EQ(two[1], Game(2, 1.5, "p'1"));
  EXPECT_EQ(store_->Rows(kGames, "level", 1, 1), std::vector<StoreRow>{Game(1, 6.0, "p'4")});
  EXPECT_TRUE(store_->Rows(kGames, "no_such_column", 1).empty());
}

TEST_P(StoreRowsTest, ARowLandsWithItsBatchOrNotAtAll) {
  store_->SetInt("Key Diamond", 10);
  // A refused batch (the balance does not cover the price) writes neither keys nor rows.
  EXPECT_FALSE(store_->Apply(StoreBatch()
                                 .RequireAtLeast("Key Diamond", 20)
                                 .Add("Key Diamond", -20, 0, 100)
                                 .AddRow(kGames, Game(1, 1, "refused"))));
  EXPECT_TRUE(store_->Apply(
      StoreBatch().Add("Key Diamond", 5, 0, 100).AddRow(kGames, Game(1, 2, "kept"))));
  Reopen();
  EXPECT_EQ(store_->GetInt("Key Diamond"), 15);
  EXPECT_EQ(store_->Rows(kGames), std::vector<StoreRow>{Game(1, 2, "kept")});
}

// The first run's reset empties the tables with the keys, on the file too; the table is
// written again afterwards.
TEST_P(StoreRowsTest, DeleteAllEmptiesEveryTable) {
  const StoreTable other{"others", {{"n", Type::Integer}}};
  ASSERT_TRUE(store_->Apply(
      StoreBatch().Set("Key A", 3).AddRow(kGames, Game(1, 2, "a")).AddRow(other, {int64_t{9}})));
  store_->DeleteAll();
  EXPECT_TRUE(store_->Rows(kGames).empty());
  Reopen();
  EXPECT_EQ(store_->GetInt("Key A"), 0);
  EXPECT_TRUE(store_->Rows(kGames).empty());
  EXPECT_TRUE(store_->Rows(other).empty());
  ASSERT_TRUE(store_->Apply(StoreBatch().AddRow(kGames, Game(2, 1, "b"))));
  Reopen();
  EXPECT_EQ(store_->Rows(kGames), std::vector<StoreRow>{Game(2, 1, "b")});
}

TEST_P(StoreRowsTest, ARowThatDoesNotFitItsTableIsLeftOutWithOneLine) {
  LevelLog log;
  StoreBatch batch;
  batch.AddRow(kGames, {int64_t{1}, std::string("not a score"), std::string("x")});
  batch.AddRow(kGames, {int64_t{1}});
  batch.AddRow(StoreTable{"bad name; --", {{"x", Type::Integer}}}, {int64_t{1}});
  EXPECT_EQ(log.lines.size(), 3u) << log.Text();
  EXPECT_NE(log.Text().find("games"), std::string::npos) << log.Text();
  EXPECT_TRUE(store_->Apply(batch.Set("Key Diamond", 3)));
  EXPECT_EQ(store_->GetInt("Key Diamond"), 3);
  EXPECT_TRUE(store_->Rows(kGames).empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreRowsTest,
                         ::testing::Values(Kind::Memory, Kind::Sqlite, Kind::Saved),
                         [](const auto& test) {
                           return test.param == Kind::Memory   ? std::string("Memory")
                                  : test.param == Kind::Sqlite ? std::string("Sqlite")
                                                               : std::string("Saved");
                         });

// A store made by an earlier game, with only its progress table.
TEST(StoreRowsUpgrade, AnOldStoreOpensAsItWasAndGainsTheTable) {
  test::TempDir dir{"zigbeat-rows-old"};
  const fs::path file = dir.path() / "progress.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE progress (key TEXT PRIMARY KEY NOT NULL, value INTEGER "
                         "NOT NULL) WITHOUT ROWID; INSERT INTO progress VALUES ('Key Diamond', 42)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  LevelLog log;
  std::unique_ptr<ProgressStore> store = OpenProgressStore(dir.path());
  EXPECT_TRUE(log.lines.empty()) << log.Text();
  ASSERT_NE(dynamic_cast<SqliteStore*>(store.get()), nullptr) << "not moved aside";
  EXPECT_EQ(store->GetInt("Key Diamond"), 42);
  EXPECT_TRUE(store->Rows(kGames).empty());
  ASSERT_TRUE(store->Apply(StoreBatch().AddRow(kGames, Game(3, 9.5, "first"))));
  store.reset();
  // Reopened, it is still a store (the new table does not make it foreign), with both.
  store = OpenProgressStore(dir.path());
  EXPECT_TRUE(log.lines.empty()) << log.Text();
  EXPECT_EQ(store->GetInt("Key Diamond"), 42);
  EXPECT_EQ(store->Rows(kGames), std::vector<StoreRow>{Game(3, 9.5, "first")});
}

// Rows that could not be saved (another program holds the lock) read back on top of the
// file and are saved, in order, with the next write that can be.
TEST(StoreRowsUnsaved, ReadBackAndSavedLater) {
  test::TempDir dir{"zigbeat-rows-locked"};
  std::unique_ptr<ProgressStore> store = OpenProgressStore(dir.path());
  ASSERT_TRUE(store->Apply(StoreBatch().AddRow(kGames, Game(1, 1, "saved"))));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "progress.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    LevelLog log;  // the one warning of the failed write
    EXPECT_TRUE(store->Apply(StoreBatch().AddRow(kGames, Game(1, 2, "waiting"))));
    EXPECT_TRUE(store->HasUnsavedWrites());
    EXPECT_EQ(store->Rows(kGames), (std::vector<StoreRow>{Game(1, 2, "waiting"), Game(1, 1, "saved")}));
    EXPECT_EQ(store->Rows(kGames, "level", 1, 1), std::vector<StoreRow>{Game(1, 2, "waiting")});
  }
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  store->SetInt("Key Diamond", 1);
  EXPECT_FALSE(store->HasUnsavedWrites());
  store.reset();
  store = OpenProgressStore(dir.path());
  EXPECT_EQ(store->Rows(kGames), (std::vector<StoreRow>{Game(1, 2, "waiting"), Game(1, 1, "saved")}));
}

}  // namespace
}  // namespace zb
