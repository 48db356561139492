/*
 * Works out what a batch of writes comes to, and opens the store the game runs on. A StoreBatch
 * only records steps and rows; Evaluate turns the steps into final values through a reader, and
 * the caller writes them. ProgressStore::Apply does that for stores without transactions,
 * SqliteStore inside one of its own. OpenProgressStore tries the SQLite file, moves aside one that
 * is not a store and tries once more, then falls back to memory. ResolveDataDir only picks a
 * folder; OpenProgressStore creates it.
 */
#include "platform/store/progress_store.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/log.h"
#include "platform/store/memory_store.h"
#include "platform/store/sqlite_store.h"
#ifdef __EMSCRIPTEN__
#include "platform/store/browser_storage.h"
#endif

namespace zb {
namespace fs = std::filesystem;
namespace {

// The stamp counts whole seconds, so files moved aside within one second share it and MoveAside
// has to number them.
std::string UtcStamp(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

fs::path WithSuffix(fs::path path, const std::string& suffix) {
  path += suffix;
  return path;
}

// Renames `file` to a free "<file>.corrupt-<stamp>[-N]" name. Its journal files go along
// with it: a stale progress.db-wal left behind would be replayed into the fresh store.
std::optional<fs::path> MoveAside(const fs::path& file, std::chrono::system_clock::time_point now,
                                  std::string& error) {
  const fs::path base = WithSuffix(file, ".corrupt-" + UtcStamp(now));
  fs::path target = base;
  std::error_code ec;
  // Tries base, then base-1 up to base-1000. The search matters because rename would replace an
  // existing file on POSIX systems.
  for (int n = 1;; ++n) {
    const bool taken = fs::exists(target, ec);
    if (!taken && !ec) break;
    // A missing file is no error for exists, so `ec` here means the answer is unknown and the name
    // cannot be taken as free.
    if (ec || n > 1000) {
      error = "found no free name next to " + base.string();
      return std::nullopt;
    }
    // Not "-" + std::to_string(n): GCC 12 gives a false -Wrestrict warning for it.
    target = WithSuffix(base, std::string("-").append(std::to_string(n)));
  }
  fs::rename(file, target, ec);
  // Each journal keeps its suffix after the new name, so SQLite still pairs it with the moved
  // file. One that cannot be moved fails the whole call, and the caller then opens no fresh store
  // beside it.
  for (const char* journal : {"-wal", "-shm", "-journal"}) {
    if (ec) break;
    const fs::path companion = WithSuffix(file, journal);
    if (fs::exists(companion, ec)) fs::rename(companion, WithSuffix(target, journal), ec);
  }
  if (ec) {
    error = "cannot move it aside to " + target.string() + ": " + ec.message();
    return std::nullopt;
  }
  return target;
}

std::unique_ptr<ProgressStore> InMemoryOnly(const std::string& why) {
  LogError("progress will not be saved this run: " + why);
  return std::make_unique<MemoryStore>(/*standsInForAFile=*/true);
}

}  // namespace

StoreBatch& StoreBatch::Set(std::string_view key, int32_t value) {
  steps_.push_back({Op::Set, std::string(key), value});
  return *this;
}

StoreBatch& StoreBatch::Add(std::string_view key, int64_t delta, int32_t min, int32_t max) {
  steps_.push_back({Op::Add, std::string(key), delta, min, max});
  return *this;
}

StoreBatch& StoreBatch::Raise(std::string_view key, int32_t value) {
  steps_.push_back({Op::Raise, std::string(key), value});
  return *this;
}

// A requirement sees the steps before it: with 100 held, Add -80 (range 0 to 999) and then
// RequireAtLeast 50 is refused at 20. To test the old balance, add the requirement first.
StoreBatch& StoreBatch::RequireAtLeast(std::string_view key, int32_t value) {
  steps_.push_back({Op::RequireAtLeast, std::string(key), value});
  return *this;
}

StoreBatch& StoreBatch::RequireOtherThan(std::string_view key, int32_t value) {
  steps_.push_back({Op::RequireOtherThan, std::string(key), value});
  return *this;
}

namespace {

// SqliteStore puts these names into its statements unquoted, so only ASCII letters, digits and '_'
// pass. The ranges are spelt out to keep the locale out of it.
bool PlainWord(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The type must match exactly: an int64_t cell does not fit a Real column.
bool CellIs(const StoreCell& cell, StoreTable::Type type) {
  switch (type) {
    case StoreTable::Type::Integer:
      return std::holds_alternative<int64_t>(cell);
    case StoreTable::Type::Real:
      return std::holds_alternative<double>(cell);
    case StoreTable::Type::Text:
      return std::holds_alternative<std::string>(cell);
  }
  return false;
}

}  // namespace

bool StoreTable::Valid() const {
  if (!PlainWord(name) || columns.empty()) return false;
  return std::all_of(columns.begin(), columns.end(),
                     [](const auto& column) { return PlainWord(column.first); });
}

bool RowFits(const StoreTable& table, const StoreRow& row) {
  if (!table.Valid() || row.size() != table.columns.size()) return false;
  for (size_t i = 0; i < row.size(); ++i)
    if (!CellIs(row[i], table.columns[i].second)) return false;
  return true;
}

std::vector<StoreRow> PickRows(const StoreTable& table, const std::vector<StoreRow>& rows,
                               std::string_view whereColumn, int64_t whereValue, size_t limit) {
  std::optional<size_t> where;
  if (!whereColumn.empty()) {
    for (size_t i = 0; i < table.columns.size(); ++i)
      if (table.columns[i].first == whereColumn) where = i;
    // An unknown column matches nothing, rather than dropping the filter and returning every row.
    if (!where) return {};
  }
  std::vector<StoreRow> picked;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    // Only matching rows count towards the limit, since the others are skipped before they are
    // picked.
    if (limit && picked.size() >= limit) break;
    if (where) {
      // Rows must be as wide as `table`, because the index is not checked. A cell that holds no
      // integer never matches.
      const int64_t* value = std::get_if<int64_t>(&(*it)[*where]);
      if (!value || *value != whereValue) continue;
    }
    picked.push_back(*it);
  }
  return picked;
}

StoreBatch& StoreBatch::AddRow(const StoreTable& table, StoreRow cells) {
  if (!RowFits(table, cells)) {
    LogError("store table " + table.name + ": a row that does not fit its columns is left out");
    return *this;
  }
  // The batch keeps its own copy of the table, so a store can still create it when the batch is
  // saved later.
  rows_.push_back({table, std::move(cells)});
  return *this;
}

StoreBatch& StoreBatch::Append(const StoreBatch& more) {
  // The steps of `more` run after these and build on their results; SqliteStore::TryGetInt stacks
  // its unsaved batches this way.
  steps_.insert(steps_.end(), more.steps_.begin(), more.steps_.end());
  rows_.insert(rows_.end(), more.rows_.begin(), more.rows_.end());
  return *this;
}

bool StoreBatch::HasRequirements() const {
  return std::any_of(steps_.begin(), steps_.end(), [](const Step& step) {
    return step.op == Op::RequireAtLeast || step.op == Op::RequireOtherThan;
  });
}

// No step reads a key other than its own, so these steps alone give `key` the same value as the
// whole batch would.
StoreBatch StoreBatch::Only(std::string_view key) const {
  StoreBatch mine;
  for (const Step& step : steps_)
    if (step.key == key) mine.steps_.push_back(step);
  return mine;
}

// Steps run in order, each on the result of the last: with 10 stored, Add 5 within 0 to 12 gives
// 12, then Raise 20 gives 20, from one read and with one value to write.
StoreBatch::Outcome StoreBatch::Evaluate(const Reader& read, Values& out,
                                         bool checkRequirements) const {
  Values values;
  // A key this batch has written already reads as written.
  auto current = [&](const std::string& key) -> std::optional<int32_t> {
    if (auto it = values.find(key); it != values.end()) return it->second;
    return read(key);
  };
  for (const Step& step : steps_) {
    // Set is handled before the read, so a batch of plain Sets works even when the store cannot be
    // read.
    if (step.op == Op::Set) {
      values[step.key] = static_cast<int32_t>(step.value);
      continue;
    }
    const bool requirement = step.op == Op::RequireAtLeast || step.op == Op::RequireOtherThan;
    // Skipped before the read as well, so a requirement that is not asked cannot end in
    // ReadFailed.
    if (requirement && !checkRequirements) continue;
    const std::optional<int32_t> old = current(step.key);
    if (!old) return Outcome::ReadFailed;
    switch (step.op) {
      case Op::Add: {
        // A step is bounded first, so the sum cannot overflow 64 bits.
        constexpr int64_t kStepLimit = int64_t(1) << 40;
        // An old value outside the range (written before it was kept) counts as its nearest end.
        const int64_t from = std::min<int64_t>(std::max<int64_t>(*old, step.min), step.max);
        // The step limit, 2^40, is wider than the whole 32-bit range, so cutting a larger delta
        // there does not change the bounded result. With 150 stored and a range of 0 to 100, Add
        // -30 starts from 100 and gives 70.
        const int64_t sum = from + std::clamp(step.value, -kStepLimit, kStepLimit);
        values[step.key] =
            static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(sum, step.min), step.max));
        break;
      }
      case Op::Raise:
        // The key is written even when the old value wins: Raise 5 on 8 writes 8 again.
        values[step.key] = std::max(*old, static_cast<int32_t>(step.value));
        break;
      case Op::RequireAtLeast:
        if (*old < step.value) return Outcome::Refused;
        break;
      case Op::RequireOtherThan:
        if (*old == step.value) return Outcome::Refused;
        break;
      // Set never gets here; the case is listed so that compilers can warn about an Op the switch
      // lacks.
      case Op::Set:
        break;
    }
  }
  out = std::move(values);
  return Outcome::Apply;
}

// For stores without transactions of their own (memory): a batch is applied in one go on
// the game thread, so nothing can come between its writes.
bool ProgressStore::Apply(const StoreBatch& batch) {
  StoreBatch::Values values;
  // TryGetInt rather than GetInt, so a failed read stops the batch instead of counting as 0. Every
  // read is done before the first write.
  const auto outcome =
      batch.Evaluate([this](std::string_view key) { return TryGetInt(key); }, values);
  if (outcome != StoreBatch::Outcome::Apply) return false;
  for (const auto& [key, value] : values) SetInt(key, value);
  for (const StoreBatch::NewRow& row : batch.rows()) AddRowNow(row);
  return true;
}

std::vector<StoreRow> ProgressStore::Rows(const StoreTable&, std::string_view, int64_t, size_t) {
  return {};
}

std::unique_ptr<ProgressStore> OpenProgressStore(const fs::path& dataDir,
                                                 std::chrono::system_clock::time_point now) {
  const fs::path file = dataDir / "progress.db";
  std::error_code ec;
  // A folder that already exists sets no error, so `ec` is tested and not the return value.
  fs::create_directories(dataDir, ec);
  if (ec) {
    return InMemoryOnly("cannot create folder " + dataDir.string() + " (" + ec.message() + ")");
  }

  SqliteStore::OpenResult opened = SqliteStore::Open(file);
  // Only NotAStore moves the file. One that merely cannot be opened, such as a read-only file, may
  // hold good progress and stays where it is.
  if (opened.status == SqliteStore::OpenStatus::NotAStore) {
    std::string error;
    const std::optional<fs::path> aside = MoveAside(file, now, error);
    if (!aside) {
      return InMemoryOnly(file.string() + " is not a readable store (" + opened.reason + ") and " +
                          error);
    }
    LogWarning(file.string() + " is not a readable progress store (" + opened.reason +
               "); moved it to " + aside->string() + " and started a fresh store");
    // There is no second move: if the fresh file fails too, whatever its status, the check below
    // falls back to memory.
    opened = SqliteStore::Open(file);
  }
  if (opened.status != SqliteStore::OpenStatus::Ok) {
    return InMemoryOnly("cannot open " + file.string() + " (" + opened.reason + ")");
  }
#ifdef __EMSCRIPTEN__
  return SavedToBrowserStorage(std::move(opened.store));
#else
  // `store` is a member of `opened`, so it is not moved implicitly and needs std::move.
  return std::move(opened.store);
#endif
}

std::optional<std::string> ProcessEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  // Copied at once, since a later change to the environment may overwrite what getenv points to.
  return std::string(value);
}

fs::path ResolveDataDir(std::optional<std::string> cliDataDir, const EnvLookup& env) {
  if (cliDataDir && !cliDataDir->empty()) return *cliDataDir;
  // Unset, empty and a missing `env` all come out as "", so each rule below needs just one test.
  // Calling an empty std::function would throw.
  auto get = [&env](const char* name) { return env ? env(name).value_or("") : std::string(); };
  if (std::string dir = get("ZIGBEAT_DATA_DIR"); !dir.empty()) return dir;
  // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
  if (fs::path xdg = get("XDG_DATA_HOME"); xdg.is_absolute()) return xdg / "zigbeat";
  if (std::string home = get("HOME"); !home.empty()) {
    return fs::path(home) / ".local" / "share" / "zigbeat";
  }
  LogWarning("neither XDG_DATA_HOME nor HOME is set; keeping progress in ./zigbeat-data");
  return "zigbeat-data";
}

}  // namespace zb
