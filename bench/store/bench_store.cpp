// One SetInt through SqliteStore against the same upsert made straight through SQLite's C
// API (same pragmas, same reused prepared statement), on files in a temp folder.
// BM_SetIntMedian alternates the two, timing every call, and reports per-call medians.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/store/progress_store.h"
#include "platform/store/sqlite_store.h"

namespace {
namespace fs = std::filesystem;

// Declared ahead of the databases in each benchmark, so it is destroyed after them: the
// connections close before their folder is removed.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X's in the string's own buffer, so the pattern must be a modifiable
    // copy that ends in them.
    std::string pattern = fs::temp_directory_path() / "zigbeat-bench-store-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The baseline: what SqliteStore does for a write, with nothing around it.
class RawUpsert {
 public:
  explicit RawUpsert(const fs::path& file) {
    sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_busy_timeout(db_, 100);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_,
                 "CREATE TABLE IF NOT EXISTS progress "
                 "(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    // Prepared last, because SQLite compiles the statement against the schema and would reject it
    // if the table did not exist yet.
    sqlite3_prepare_v3(db_,
                       "INSERT INTO progress (key, value) VALUES (?1, ?2) "
                       "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                       -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
  }
  ~RawUpsert() {
    // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while a prepared statement
    // is still open.
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
  }
  bool Set(const std::string& key, int value) {
    // SQLITE_STATIC makes SQLite keep the pointer without copying the text. That holds because the
    // key outlives the step below, and the next call binds a new key before stepping again.
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 2, value);
    const bool done = sqlite3_step(upsert_) == SQLITE_DONE;
    // Without the reset, the next call's binds would fail with SQLITE_MISUSE. The reset leaves the
    // statement compiled for reuse.
    sqlite3_reset(upsert_);
    return done;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

// The game rewrites a handful of existing keys; after the first lap every write is an update.
std::vector<std::string> Keys() {
  std::vector<std::string> keys = {"Key Diamond", "Key Star", "Key Current Character"};
  for (int i = 1; i <= 13; ++i) keys.push_back("Key Lock Level" + std::to_string(i));
  return keys;
}

// Moves ownership of the store out of the open result; callers test for null before using it.
std::unique_ptr<zb::ProgressStore> OpenStore(const fs::path& file) {
  auto opened = zb::SqliteStore::Open(file);
  return std::move(opened.store);
}

void BM_SqliteStoreSetInt(benchmark::State& state) {
  TempDir dir;
  auto store = OpenStore(dir.path() / "store.db");
  if (!store) return state.SkipWithError("cannot open the store");
  const auto keys = Keys();
  int i = 0;
  for (auto _ : state) {
    // With 16 keys, i = 16 comes back to the first key with value 16 in place of 0, so a repeated
    // key always gets a different value.
    store->SetInt(keys[i % keys.size()], i);
    ++i;
  }
}
BENCHMARK(BM_SqliteStoreSetInt);

void BM_RawSqliteUpsert(benchmark::State& state) {
  TempDir dir;
  RawUpsert raw(dir.path() / "raw.db");
  const auto keys = Keys();
  int i = 0;
  for (auto _ : state) {
    if (!raw.Set(keys[i % keys.size()], i)) return state.SkipWithError("upsert failed");
    ++i;
  }
}
BENCHMARK(BM_RawSqliteUpsert);

// Reorders the caller's samples, and takes the upper middle of an even count: 4000, 1000, 3000,
// 2000 gives index 2, so 3000 ns, returned as 3.0.
double MedianMicros(std::vector<double>& nanos) {
  if (nanos.empty()) return 0;
  auto middle = nanos.begin() + nanos.size() / 2;
  std::nth_element(nanos.begin(), middle, nanos.end());
  return *middle / 1000.0;
}

void BM_SetIntMedian(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TempDir dir;
  auto store = OpenStore(dir.path() / "store.db");
  RawUpsert raw(dir.path() / "raw.db");
  if (!store) return state.SkipWithError("cannot open the store");
  const auto keys = Keys();
  std::vector<double> storeNanos, rawNanos;
  int i = 0;
  for (auto _ : state) {
    const std::string& key = keys[i % keys.size()];
    // The middle reading ends one span and starts the other. The samples are stored after the last
    // reading, so vector growth stays out of both spans, though the benchmark's own loop time
    // includes it.
    const auto t0 = Clock::now();
    store->SetInt(key, i);
    const auto t1 = Clock::now();
    raw.Set(key, i);
    const auto t2 = Clock::now();
    storeNanos.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    rawNanos.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
    ++i;
  }
  const double storeMedian = MedianMicros(storeNanos);
  const double rawMedian = MedianMicros(rawNanos);
  state.counters["store_median_us"] = storeMedian;
  state.counters["raw_median_us"] = rawMedian;
  state.counters["ratio"] = rawMedian > 0 ? storeMedian / rawMedian : 0;
}
BENCHMARK(BM_SetIntMedian);

}  // namespace
