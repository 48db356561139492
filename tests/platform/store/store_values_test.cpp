// What every store must do with keys and values; the SQLite store also across a reopen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/store/memory_store.h"
#include "platform/store/progress_store.h"
#include "platform/store/saved_store.h"
#include "platform/store/sqlite_store.h"
#include "temp_dir.h"

namespace zb {
namespace {

// Saved: the SQLite store inside the saver the browser puts around it, reopened like
// SqliteReopened: every write goes through to the file.
enum class Kind { Memory, Sqlite, SqliteReopened, Saved };

const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::Memory:
      return "Memory";
    case Kind::Sqlite:
      return "Sqlite";
    case Kind::SqliteReopened:
      return "SqliteReopened";
    default:
      return "Saved";
  }
}
// Where the test's value is printed (ctest names the test by it).
void PrintTo(Kind kind, std::ostream* os) {
  *os << NameOf(kind);
}

class StoreValuesTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    Open();
  }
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
  // Closes and reopens the file where there is one, so reads come from disk.
  void Reopen() {
    if (GetParam() == Kind::SqliteReopened || GetParam() == Kind::Saved) Open();
  }
  ProgressStore& store() { return *store_; }

  test::TempDir dir_{"zigbeat-store"};
  std::unique_ptr<ProgressStore> store_;
};

TEST_P(StoreValuesTest, AbsentKeyReadsZeroAndWrittenKeyReadsBack) {
  EXPECT_EQ(store().GetInt("Key Diamond"), 0);
  store().SetInt("Key Diamond", 35);
  store().SetInt("Key Lock Level1", 1);
  store().SetInt("Key Diamond", 36);  // overwrite, not a second row
  Reopen();
  EXPECT_EQ(store().GetInt("Key Diamond"), 36);
  EXPECT_EQ(store().GetInt("Key Lock Level1"), 1);
  EXPECT_EQ(store().GetInt("Key Lock Level2"), 0);
}

TEST_P(StoreValuesTest, ExtremeValuesRoundTrip) {
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
  for (size_t i = 0; i < std::size(values); ++i) {
    store().SetInt("Key " + std::to_string(i), values[i]);
  }
  Reopen();
  for (size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(store().GetInt("Key " + std::to_string(i)), values[i]) << "key " << i;
  }
}

TEST_P(StoreValuesTest, AnyTextIsItsOwnKeyAndTouchesNoOther) {
  using namespace std::string_literals;
  // The quotes and SQL text would break statements built by joining strings, and % _ * ? are
  // wildcards in SQL patterns. The s suffix keeps all 10 characters of the key with a zero inside;
  // a plain literal would end at the zero and become the same key as the one after it.
  const std::string keys[] = {
      "",
      " ",
      "Key Diamond ",  // differs from the sentinel by a trailing space
      "key diamond",   // and by letter case
      "it's",
      "say \"hi\"",
      "a;b;c",
      "x'); DROP TABLE progress;--",
      "\"; DELETE FROM progress; --",
      "100%_*?",
      "Ключ Алмаз",
      "钻石 💎",
      "tab\tnew\nline",
      "nul\0inside"s,
      "nul"s,
      std::string(2000, 'k'),
  };
  store().SetInt("Key Diamond", 7);
  // Each key gets its own value, 100 to 115, so two keys taken as one show up: if letter case were
  // ignored, key diamond would write 103 over the 7.
  for (size_t i = 0; i < std::size(keys); ++i) store().SetInt(keys[i], 100 + int32_t(i));
  Reopen();
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(store().GetInt(keys[i]), 100 + int32_t(i)) << "key #" << i;
  }
  EXPECT_EQ(store().GetInt("Key Diamond"), 7);
  store().SetInt("Key Diamond", 8);  // the table is still there and writable
  Reopen();
  EXPECT_EQ(store().GetInt("Key Diamond"), 8);
}

TEST_P(StoreValuesTest, DeleteAllClearsEveryKeyAndStoreStaysUsable) {
  store().SetInt("Key Diamond", 5);
  store().SetInt("Key Lock Level1", 1);
  store().DeleteAll();
  EXPECT_EQ(store().GetInt("Key Diamond"), 0);
  Reopen();
  EXPECT_EQ(store().GetInt("Key Diamond"), 0);
  EXPECT_EQ(store().GetInt("Key Lock Level1"), 0);
  store().SetInt("Key Diamond", 9);
  Reopen();
  EXPECT_EQ(store().GetInt("Key Diamond"), 9);
}

// A forgotten key reads as never written, also after a reopen, and no other key moves; a key
// never written can be forgotten too.
TEST_P(StoreValuesTest, AForgottenKeyReadsAsNeverWrittenAndTouchesNoOther) {
  store().SetInt("Key Star Level10001", 3);
  store().SetInt("Key Star Level1", 2);
  store().Forget("Key Star Level10001");
  store().Forget("Key Perfect10001");
  EXPECT_EQ(store().GetInt("Key Star Level10001"), 0);
  Reopen();
  EXPECT_EQ(store().GetInt("Key Star Level10001"), 0);
  EXPECT_EQ(store().GetInt("Key Star Level1"), 2);
  store().SetInt("Key Star Level10001", 1);
  Reopen();
  EXPECT_EQ(store().GetInt("Key Star Level10001"), 1);
}

// Batches: sums kept in their range, maxima, and requirements that refuse the whole batch.
struct BatchCase {
  const char* name;
  int32_t before;  // "Key Diamond" before the batch
  StoreBatch batch;
  // What Apply must return; when false, both values below equal those before the batch.
  bool applied;
  int32_t diamonds;  // "Key Diamond" after
  int32_t unlock;    // "Key Lock Level2" after
};

TEST_P(StoreValuesTest, BatchesApplyWholeWithinTheirRangeOrNotAtAll) {
  const std::string d = "Key Diamond", lock = "Key Lock Level2";
  // Add takes the step, then the lowest and highest result. The huge step overflows even 64 bits
  // if added to 1, so the sum has to be limited without that. From -7 the start counts as 0 and
  // gives 2; plain addition would give -5, cut to 0. At 99 the requirement of 100 fails, so the
  // Set is dropped with the Add.
  const BatchCase cases[] = {
      {"add", 5, StoreBatch().Add(d, 30, 0, INT32_MAX), true, 35, 0},
      {"add stops at the top", INT32_MAX - 10, StoreBatch().Add(d, 30, 0, INT32_MAX), true,
       INT32_MAX, 0},
      {"a huge step stops at the top", 1, StoreBatch().Add(d, INT64_MAX, 0, INT32_MAX), true,
       INT32_MAX, 0},
      {"spend stops at zero", 5, StoreBatch().Add(d, -30, 0, INT32_MAX), true, 0, 0},
      {"an old value below the range counts as its end", -7, StoreBatch().Add(d, 2, 0, INT32_MAX),
       true, 2, 0},
      {"purchase covered", 100,
       StoreBatch().RequireAtLeast(d, 100).Add(d, -100, 0, INT32_MAX).Set(lock, 1), true, 0, 1},
      {"purchase not covered writes nothing", 99,
       StoreBatch().RequireAtLeast(d, 100).Add(d, -100, 0, INT32_MAX).Set(lock, 1), false, 99, 0},
      {"claim once", 3, StoreBatch().RequireOtherThan(lock, 1).Set(lock, 1).Add(d, 50, 0, 1000),
       true, 53, 1},
      {"raise keeps the higher", 9, StoreBatch().Raise(d, 4).Raise(d, 12).Raise(d, 11), true, 12,
       0},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store, so an unlock left at 1 by one case would refuse the claim in a
    // later one.
    store().DeleteAll();
    store().SetInt(d, c.before);
    EXPECT_EQ(store().Apply(c.batch), c.applied);
    Reopen();
    EXPECT_EQ(store().GetInt(d), c.diamonds);
    EXPECT_EQ(store().GetInt(lock), c.unlock);
  }
  // A claimed reward is not paid twice.
  store().DeleteAll();
  // The absent lock reads 0, so the first claim passes, sets it to 1 and adds 50. The second finds
  // 1 and is refused whole, which leaves 50 and not 100.
  const auto claim = StoreBatch().RequireOtherThan(lock, 1).Set(lock, 1).Add(d, 50, 0, 1000);
  EXPECT_TRUE(store().Apply(claim));
  EXPECT_FALSE(store().Apply(claim));
  Reopen();
  EXPECT_EQ(store().GetInt(d), 50);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreValuesTest,
                         ::testing::Values(Kind::Memory, Kind::Sqlite, Kind::SqliteReopened,
                                           Kind::Saved),
                         [](const auto& test) { return std::string(NameOf(test.param)); });

// The browser copies the store's folder to the page's storage when the saver says so: after
// each write, once the file holds it (whatever came of the write), and never for a read.
TEST(SavedStoreTest, SavesAfterEveryWriteOnceTheFileHoldsItAndNeverForARead) {
  test::TempDir dir{"zigbeat-store"};
  const auto file = dir.path() / "progress.db";
  auto opened = SqliteStore::Open(file);
  ASSERT_EQ(opened.status, SqliteStore::OpenStatus::Ok) << opened.reason;
  const std::string d = "Key Diamond";
  std::vector<int32_t> inFileAtSave;  // what another reader of the file sees at each save
  SavedStore store(std::move(opened.store), [&] {
    auto reader = SqliteStore::Open(file);
    inFileAtSave.push_back(reader.store ? reader.store->GetInt(d) : -1);
  });
  struct Step {
    const char* what;
    std::function<void(ProgressStore&)> run;
    bool saves;
    int32_t inFile;  // after a save
  };
  const Step steps[] = {
      {"a read", [&](ProgressStore& s) { s.GetInt(d); }, false, 0},
      {"a checked read", [&](ProgressStore& s) { s.TryGetInt(d); }, false, 0},
      {"a value", [&](ProgressStore& s) { s.SetInt(d, 5); }, true, 5},
      {"a batch", [&](ProgressStore& s) { s.Apply(StoreBatch().Add(d, 3, 0, 100)); }, true, 8},
      {"a refused batch",
       [&](ProgressStore& s) { s.Apply(StoreBatch().RequireAtLeast(d, 50).Set(d, 0)); }, true, 8},
      {"a forgotten key", [&](ProgressStore& s) { s.Forget(d); }, true, 0},
      {"a value again", [&](ProgressStore& s) { s.SetInt(d, 9); }, true, 9},
      {"everything deleted", [&](ProgressStore& s) { s.DeleteAll(); }, true, 0},
  };
  for (const Step& step : steps) {
    const size_t before = inFileAtSave.size();
    step.run(store);
    ASSERT_EQ(inFileAtSave.size(), before + (step.saves ? 1 : 0)) << step.what;
    if (step.saves) {
      EXPECT_EQ(inFileAtSave.back(), step.inFile) << step.what;
    }
  }
  EXPECT_EQ(store.File(), file);
  EXPECT_EQ(store.Describe(), file.string());
}

TEST(SqliteStoreTest, WriteSurvivesTheAppBeingKilledRightAfter) {
  test::TempDir dir{"zigbeat-store"};
  const auto file = dir.path() / "progress.db";
  { ASSERT_EQ(SqliteStore::Open(file).status, SqliteStore::OpenStatus::Ok); }
  // The parent has closed its store by now, because an SQLite connection must not be carried
  // across fork.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto opened = SqliteStore::Open(file);
    // No gtest assertion here: a failure would return into the test runner in a second process. A
    // failed open shows up later as 0 instead of 4242.
    if (opened.store) opened.store->SetInt("Key Diamond", 4242);
    raise(SIGKILL);  // no destructor, no close, no checkpoint
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  auto reopened = SqliteStore::Open(file);
  ASSERT_EQ(reopened.status, SqliteStore::OpenStatus::Ok) << reopened.reason;
  EXPECT_EQ(reopened.store->GetInt("Key Diamond"), 4242);
}

}  // namespace
}  // namespace zb
