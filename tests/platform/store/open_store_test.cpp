// Opening the store file: damaged files moved aside, fallbacks to memory, failures at run
// time, and where the data folder is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <vector>

#include "platform/log.h"
#include "platform/store/memory_store.h"
#include "platform/store/progress_store.h"
#include "platform/store/sqlite_store.h"
#include "temp_dir.h"

namespace zb {
namespace {
namespace fs = std::filesystem;

// 2026-12-22 19:35:01 UTC.
const auto kNow = std::chrono::system_clock::from_time_t(1797968101);
// The suffix is kNow in UTC, so a test that passes kNow can name the moved file exactly; the two
// constants must change together.
const char kAsideName[] = "progress.db.corrupt-20261222T193501Z";

// Every line logged while it lives, with its level.
class LevelLog {
 public:
  LevelLog() {
    // The sink holds this object's address, so the log must not be copied or moved, and the
    // destructor has to remove the sink before the object goes. Tests create it after their
    // set-up, so only the lines of the code under test are counted.
    SetLogSink([this](LogLevel level, std::string_view m) { lines.emplace_back(level, m); });
  }
  ~LevelLog() { SetLogSink({}); }
  int Count(LogLevel level) const {
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const auto& line) { return line.first == level; }));
  }
  std::string Text() const {
    std::string all;
    for (const auto& line : lines) all += line.second + "\n";
    return all;
  }
  std::vector<std::pair<LogLevel, std::string>> lines;
};

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = char(random());
  return bytes;
}

void MakeSqliteFile(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Our own store with enough rows to span pages, then its table's root page overwritten.
void MakeDamagedStore(const fs::path& file) {
  {
    // The inner scope closes the store before the file is read and overwritten, so no open
    // connection writes over the damage.
    auto opened = SqliteStore::Open(file);
    ASSERT_TRUE(opened.store);
    for (int i = 0; i < 400; ++i) {
      opened.store->SetInt("Key Lock Level" + std::to_string(i) + std::string(80, 'x'), i);
    }
  }
  std::string bytes = ReadBytes(file);
  ASSERT_GT(bytes.size(), 3 * 4096u);
  // Bytes 0 to 4095 stay whole, so the file still starts as a valid SQLite database and the damage
  // is met only when the table is read. The replacement has the same length, so later pages keep
  // their place.
  bytes.replace(4096, 4096, RandomBytes(4096, 7));
  WriteBytes(file, bytes);
}

struct BadFile {
  // Becomes part of the gtest name, so it may hold only letters, digits and underscores and must
  // be unique in the suite.
  const char* name;
  // Its name, also where the test's value is printed (ctest names the test by it).
  friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
  std::function<void(const fs::path&)> make;
};

class NotAStoreTest : public ::testing::TestWithParam<BadFile> {};

// Takes a bad file through two opens. The first must move it away byte for byte, warn once and
// give an empty working SQLite store; the second must find that new store good and leave the moved
// file as it was.
TEST_P(NotAStoreTest, IsMovedAsideWithItsBytesAndAFreshStoreWorks) {
  test::TempDir dir{"zigbeat-store"};
  const fs::path file = dir.path() / "progress.db";
  GetParam().make(file);
  const std::string bytes = ReadBytes(file);
  // An empty file would be taken as an empty database and not moved, so the case would test
  // nothing.
  ASSERT_FALSE(bytes.empty());

  LevelLog log;
  auto store = OpenProgressStore(dir.path(), kNow);
  const fs::path aside = dir.path() / kAsideName;
  ASSERT_TRUE(fs::exists(aside));
  EXPECT_EQ(ReadBytes(aside), bytes);
  ASSERT_EQ(log.lines.size(), 1u) << log.Text();
  EXPECT_EQ(log.lines[0].first, LogLevel::Warning);
  EXPECT_NE(log.lines[0].second.find(file.string()), std::string::npos) << log.Text();
  EXPECT_NE(log.lines[0].second.find(aside.string()), std::string::npos) << log.Text();

  // The memory fallback would also pass a write and a read, so the type is checked first.
  ASSERT_NE(dynamic_cast<SqliteStore*>(store.get()), nullptr) << log.Text();
  // Two of the cases carry the text Key Diamond with a 3; the 0 shows that nothing is taken over
  // from the old file.
  EXPECT_EQ(store->GetInt("Key Diamond"), 0);
  store->SetInt("Key Diamond", 12);
  // Closes the first store before the next open; assigning directly would open the file a second
  // time while the first store still held it.
  store.reset();
  store = OpenProgressStore(dir.path(), kNow);
  EXPECT_EQ(store->GetInt("Key Diamond"), 12);
  EXPECT_EQ(log.lines.size(), 1u) << log.Text();
  EXPECT_EQ(ReadBytes(aside), bytes);
}

// The first two are no SQLite files at all, the next two are valid databases with another layout,
// and the last has a good first page with a broken table behind it. A check of the file header
// alone would catch only the first two.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, NotAStoreTest,
    ::testing::Values(
        BadFile{"RandomBytes", [](const fs::path& f) { WriteBytes(f, RandomBytes(5000, 1)); }},
        BadFile{"ShortText", [](const fs::path& f) { WriteBytes(f, "Key Diamond=3\n"); }},
        BadFile{"SqliteWithOtherTable",
                [](const fs::path& f) {
                  MakeSqliteFile(f,
                                 "CREATE TABLE scores (name TEXT, points INTEGER);"
                                 "INSERT INTO scores VALUES ('Key Diamond', 3);");
                }},
        BadFile{"SqliteWithOtherProgressColumns",
                [](const fs::path& f) {
                  MakeSqliteFile(f, "CREATE TABLE progress (name TEXT PRIMARY KEY, score REAL);");
                }},
        BadFile{"DamagedPages", MakeDamagedStore}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(OpenProgressStoreTest, MovedAsideNameIsTheUtcTimeNow) {
  test::TempDir dir{"zigbeat-store"};
  WriteBytes(dir.path() / "progress.db", RandomBytes(100, 2));
  LevelLog log;
  auto store = OpenProgressStore(dir.path());
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("progress.db.corrupt", 0) == 0) aside.push_back(name);
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(std::regex_match(aside[0], std::regex(R"(progress\.db\.corrupt-\d{8}T\d{6}Z)")))
      << aside[0];
}

TEST(OpenProgressStoreTest, TakenAsideNamesGetACounterAndAreLeftAlone) {
  test::TempDir dir{"zigbeat-store"};
  // With the plain name and -1 both taken, the search has to go on to -2; stopping earlier would
  // overwrite a file kept from before.
  const fs::path taken0 = dir.path() / kAsideName;
  const fs::path taken1 = dir.path() / (std::string(kAsideName) + "-1");
  WriteBytes(taken0, "first");
  WriteBytes(taken1, "second");
  const std::string bytes = RandomBytes(300, 3);
  WriteBytes(dir.path() / "progress.db", bytes);
  LevelLog log;
  auto store = OpenProgressStore(dir.path(), kNow);
  EXPECT_EQ(ReadBytes(dir.path() / (std::string(kAsideName) + "-2")), bytes);
  EXPECT_EQ(ReadBytes(taken0), "first");
  EXPECT_EQ(ReadBytes(taken1), "second");
  EXPECT_NE(dynamic_cast<SqliteStore*>(store.get()), nullptr) << log.Text();
}

TEST(OpenProgressStoreTest, JournalFilesGoAsideWithTheirStore) {
  // A write-ahead log left next to the fresh store would be replayed into it.
  test::TempDir dir{"zigbeat-store"};
  WriteBytes(dir.path() / "progress.db", RandomBytes(700, 4));
  const std::string wal = RandomBytes(900, 5);
  WriteBytes(dir.path() / "progress.db-wal", wal);
  LevelLog log;
  auto store = OpenProgressStore(dir.path(), kNow);
  // The ending comes after the whole new name, because SQLite looks for a log at the database name
  // plus -wal; the moved pair therefore still fits together.
  EXPECT_EQ(ReadBytes(dir.path() / (std::string(kAsideName) + "-wal")), wal);
  ASSERT_NE(dynamic_cast<SqliteStore*>(store.get()), nullptr) << log.Text();
  store->SetInt("Key Diamond", 1);
  EXPECT_EQ(store->GetInt("Key Diamond"), 1);
}

TEST(OpenProgressStoreTest, ExistingStoreOpensQuietlyAndEmptyFileBecomesAStore) {
  test::TempDir dir{"zigbeat-store"};
  WriteBytes(dir.path() / "progress.db", "");  // a zero-byte file is an empty SQLite database
  LevelLog log;
  // The returned store is a temporary that closes at the end of the statement, so the next open
  // reads the value from the file.
  OpenProgressStore(dir.path())->SetInt("Key Diamond", 2);
  EXPECT_EQ(OpenProgressStore(dir.path())->GetInt("Key Diamond"), 2);
  EXPECT_TRUE(log.lines.empty()) << log.Text();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"progress.db"});  // nothing moved aside
}

TEST(OpenProgressStoreTest, FolderThatCannotBeMadeFallsBackToMemory) {
  test::TempDir dir{"zigbeat-store"};
  WriteBytes(dir.path() / "plain-file", "x");
  // A permission bit would not stop a test run as root; a regular file in the path stops every
  // user.
  const fs::path dataDir = dir.path() / "plain-file" / "zigbeat";  // under a regular file
  LevelLog log;
  auto store = OpenProgressStore(dataDir);
  ASSERT_NE(dynamic_cast<MemoryStore*>(store.get()), nullptr);
  ASSERT_EQ(log.lines.size(), 1u) << log.Text();
  EXPECT_EQ(log.lines[0].first, LogLevel::Error);
  EXPECT_NE(log.lines[0].second.find("will not be saved"), std::string::npos) << log.Text();
  EXPECT_NE(log.lines[0].second.find(dataDir.string()), std::string::npos) << log.Text();
  store->SetInt("Key Diamond", 4);  // the game goes on
  EXPECT_EQ(store->GetInt("Key Diamond"), 4);
}

TEST(OpenProgressStoreTest, FileThatCannotBeOpenedFallsBackToMemoryAndIsKept) {
  test::TempDir dir{"zigbeat-store"};
  const fs::path file = dir.path() / "progress.db";
  fs::create_directory(file);  // a folder where the file should be
  WriteBytes(file / "keep", "k");
  LevelLog log;
  // A file that cannot be opened is not known to be damaged, so it must stay where it is; the file
  // inside the folder would show a move or a delete.
  auto store = OpenProgressStore(dir.path());
  ASSERT_NE(dynamic_cast<MemoryStore*>(store.get()), nullptr);
  ASSERT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  EXPECT_EQ(log.lines.size(), 1u) << log.Text();
  EXPECT_NE(log.lines[0].second.find(file.string()), std::string::npos) << log.Text();
  EXPECT_EQ(ReadBytes(file / "keep"), "k");
}

// Another program holding the write lock is a failure at run time we can make on demand.
class LockedStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = OpenProgressStore(dir_.path());
    ASSERT_NE(dynamic_cast<SqliteStore*>(store_.get()), nullptr);
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other_), SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(other_); }
  // EXCLUSIVE takes the write lock at once, where a plain BEGIN would wait for the first write and
  // leave the store free to save.
  void Lock() { ASSERT_EQ(sqlite3_exec(other_, "BEGIN EXCLUSIVE", 0, 0, 0), SQLITE_OK); }
  void Unlock() { ASSERT_EQ(sqlite3_exec(other_, "ROLLBACK", 0, 0, 0), SQLITE_OK); }
  std::unique_ptr<ProgressStore> Reopened() {
    // Closing comes first, since it is the last chance to save what waits, and the new store must
    // read the result from the file. store_ is null afterwards, so tests go on with the returned
    // store.
    store_.reset();
    return OpenProgressStore(dir_.path());
  }

  // Members are destroyed in reverse order of declaration, so store_ closes its file before dir_
  // goes. file_ is built from dir_ and has to follow it.
  test::TempDir dir_{"zigbeat-store"};
  fs::path file_ = dir_.path() / "progress.db";
  std::unique_ptr<ProgressStore> store_;
  sqlite3* other_ = nullptr;
};

TEST_F(LockedStoreTest, FailedWritesWarnOnceReadBackAndAreSavedOnTheNextWrite) {
  store_->SetInt("Key Diamond", 1);
  LevelLog log;
  Lock();
  // Both writes fail, but the warning comes for the first only; the values are kept in the store
  // and answer reads until a write gets through.
  store_->SetInt("Key Diamond", 2);
  store_->SetInt("Key Star", 3);
  ASSERT_EQ(log.lines.size(), 1u) << log.Text();
  EXPECT_EQ(log.lines[0].first, LogLevel::Warning);
  EXPECT_NE(log.lines[0].second.find(file_.string()), std::string::npos) << log.Text();
  EXPECT_NE(log.lines[0].second.find("locked"), std::string::npos) << log.Text();
  EXPECT_EQ(store_->GetInt("Key Diamond"), 2);
  EXPECT_EQ(store_->GetInt("Key Star"), 3);
  Unlock();
  store_->SetInt("Key Lock Level1", 1);
  EXPECT_EQ(log.lines.size(), 1u) << log.Text();

  auto reopened = Reopened();
  EXPECT_EQ(reopened->GetInt("Key Diamond"), 2);
  EXPECT_EQ(reopened->GetInt("Key Star"), 3);
  EXPECT_EQ(reopened->GetInt("Key Lock Level1"), 1);
}

TEST_F(LockedStoreTest, FailedDeleteAllReadsZeroAndIsSavedWhenTheStoreCloses) {
  store_->SetInt("Key Diamond", 5);
  store_->SetInt("Key Star", 6);
  LevelLog log;
  Lock();
  store_->DeleteAll();
  // The order has to be kept when the changes are saved: the delete first and the 7 after it, or
  // Key Star would end as 0.
  store_->SetInt("Key Star", 7);
  EXPECT_EQ(store_->GetInt("Key Diamond"), 0);
  EXPECT_EQ(store_->GetInt("Key Star"), 7);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1) << log.Text();
  Unlock();

  auto reopened = Reopened();  // closing retries what was not saved
  EXPECT_EQ(reopened->GetInt("Key Diamond"), 0);
  EXPECT_EQ(reopened->GetInt("Key Star"), 7);
}

// A forgotten key leaves no row in the file; forgotten while the file is locked, it reads 0
// at once, and an unsaved write of it from before never comes back.
TEST_F(LockedStoreTest, AForgottenKeyLeavesNoRowAndAnUnsavedWriteOfItNeverComesBack) {
  // Counts rows through the second connection, because GetInt gives 0 both for a missing row and
  // for a stored 0. A query that fails gives -1, which matches no expected count.
  auto rowsOf = [&](const char* key) {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(other_, "SELECT count(*) FROM progress WHERE key = ?1", -1, &q, nullptr);
    sqlite3_bind_text(q, 1, key, -1, SQLITE_TRANSIENT);
    const int rows = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
    sqlite3_finalize(q);
    return rows;
  };
  store_->SetInt("Key Star Level10001", 3);
  store_->SetInt("Key Star Level1", 2);
  store_->Forget("Key Star Level10001");
  EXPECT_EQ(rowsOf("Key Star Level10001"), 0);
  EXPECT_EQ(rowsOf("Key Star Level1"), 1);

  LevelLog log;
  Lock();
  store_->SetInt("Key Perfect10001", 90);
  // The 90 never reached the file and waits in the store; forgetting has to cancel it too, or a
  // save after Unlock would leave it there.
  store_->Forget("Key Perfect10001");
  EXPECT_EQ(store_->GetInt("Key Perfect10001"), 0);
  Unlock();
  store_->Forget("Key Perfect10001");  // saves what waited, then forgets
  EXPECT_EQ(rowsOf("Key Perfect10001"), 0);
  auto reopened = Reopened();
  EXPECT_EQ(reopened->GetInt("Key Perfect10001"), 0);
  EXPECT_EQ(reopened->GetInt("Key Star Level1"), 2);
}

// A batch that cannot be saved now is kept whole: it reads back at once, lands in one
// transaction later, and a sum kept for later still adds to what another writer stored.
TEST_F(LockedStoreTest, UnsavedBatchIsSavedWholeAndItsSumAddsToOtherWrites) {
  store_->SetInt("Key Diamond", 100);
  LevelLog log;
  Lock();
  // Apply answers true although nothing is in the file yet: 100 covers 40, and 60 are left for
  // this run.
  EXPECT_TRUE(store_->Apply(StoreBatch()
                                .RequireAtLeast("Key Diamond", 40)
                                .Add("Key Diamond", -40, 0, INT32_MAX)
                                .Set("Key Lock Level3", 1)));
  // The file still holds 100, which would cover 61; the answer must come from the unsaved 60.
  // Being refused, the batch leaves Key Lock Level4 alone too.
  EXPECT_FALSE(store_->Apply(StoreBatch()
                                 .RequireAtLeast("Key Diamond", 61)
                                 .Add("Key Diamond", -61, 0, INT32_MAX)
                                 .Set("Key Lock Level4", 1)))
      << "60 left: the second purchase is refused by what this run knows";
  EXPECT_EQ(store_->GetInt("Key Diamond"), 60);
  EXPECT_EQ(store_->GetInt("Key Lock Level3"), 1);
  EXPECT_EQ(store_->GetInt("Key Lock Level4"), 0);
  // Another game, holding the lock, pays 5 diamonds meanwhile.
  ASSERT_EQ(sqlite3_exec(other_, "UPDATE progress SET value = value + 5 WHERE key = 'Key Diamond'",
                         0, 0, 0),
            SQLITE_OK);
  // COMMIT keeps the 105 and releases the lock, where Unlock would roll it back.
  ASSERT_EQ(sqlite3_exec(other_, "COMMIT", 0, 0, 0), SQLITE_OK);
  store_->SetInt("Key Star Level1", 2);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1) << log.Text();

  auto reopened = Reopened();
  // 105 - 40 = 65: the step is saved, not the 60 read earlier, which would have wiped out the 5
  // diamonds.
  EXPECT_EQ(reopened->GetInt("Key Diamond"), 65);
  EXPECT_EQ(reopened->GetInt("Key Lock Level3"), 1);
  EXPECT_EQ(reopened->GetInt("Key Lock Level4"), 0);
  EXPECT_EQ(reopened->GetInt("Key Star Level1"), 2);
}

struct DataDirCase {
  const char* name;
  // Its name, also where the test's value is printed (ctest names the test by it).
  friend void PrintTo(const DataDirCase& c, std::ostream* os) { *os << c.name; }
  // No value means the option was not given; an empty string means it was given empty. The cases
  // expect both to be passed over.
  std::optional<std::string> cli;
  std::map<std::string, std::string> env;
  fs::path expected;
};

class ResolveDataDirTest : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(ResolveDataDirTest, PicksTheFirstUsableSource) {
  const DataDirCase& c = GetParam();
  auto env = [&c](const char* name) -> std::optional<std::string> {
    auto it = c.env.find(name);
    if (it == c.env.end()) return std::nullopt;
    return it->second;
  };
  LevelLog log;
  EXPECT_EQ(ResolveDataDir(c.cli, env), c.expected);
}

const std::map<std::string, std::string> kAllSet = {
    {"ZIGBEAT_DATA_DIR", "/env/zb"}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/p"}};

// The order is command line, ZIGBEAT_DATA_DIR, XDG_DATA_HOME, HOME, then a folder relative to the
// working directory. The first two are used as given; the XDG path gets /zigbeat and the home path
// /.local/share/zigbeat. An empty value counts as unset, and a relative XDG_DATA_HOME is skipped,
// while a relative command line is kept.
INSTANTIATE_TEST_SUITE_P(
    Sources, ResolveDataDirTest,
    ::testing::Values(
        DataDirCase{"CommandLineFirst", "/cli dir", kAllSet, "/cli dir"},
        DataDirCase{"RelativeCommandLineAsGiven", "saves", kAllSet, "saves"},
        DataDirCase{"EmptyCommandLineIgnored", "", kAllSet, "/env/zb"},
        DataDirCase{"EnvVarNext", std::nullopt, kAllSet, "/env/zb"},
        DataDirCase{"EmptyEnvVarIgnored",
                    std::nullopt,
                    {{"ZIGBEAT_DATA_DIR", ""}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/p"}},
                    "/xdg/zigbeat"},
        DataDirCase{"XdgDataHome",
                    std::nullopt,
                    {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/p"}},
                    "/xdg/zigbeat"},
        DataDirCase{"RelativeXdgIgnored",
                    std::nullopt,
                    {{"XDG_DATA_HOME", "xdg"}, {"HOME", "/home/p"}},
                    "/home/p/.local/share/zigbeat"},
        DataDirCase{"EmptyXdgIgnored",
                    std::nullopt,
                    {{"XDG_DATA_HOME", ""}, {"HOME", "/home/p"}},
                    "/home/p/.local/share/zigbeat"},
        DataDirCase{
            "HomeLast", std::nullopt, {{"HOME", "/home/p"}}, "/home/p/.local/share/zigbeat"},
        DataDirCase{"NothingSet", std::nullopt, {}, "zigbeat-data"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ResolveDataDirTest, NothingSetSaysWhereProgressGoes) {
  LevelLog log;
  ResolveDataDir(std::nullopt, [](const char*) { return std::optional<std::string>(); });
  ASSERT_EQ(log.Count(LogLevel::Warning), 1) << log.Text();
  EXPECT_NE(log.lines[0].second.find("zigbeat-data"), std::string::npos);
}

}  // namespace
}  // namespace zb
