#pragma once
// The game's persistent progress: 32-bit integers under text keys ("Key Lock Level1",
// "Key Diamond"). Keys may hold any text: spaces, quotes, unicode.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zb {

// A table of the store's own beside its keys, one row per event (a finished game's summary).
// Names are plain words (letters, digits and '_', not starting with a digit). A store makes
// the table the first time it is written (an older store gains it); rows keep the order in
// which they were added.
struct StoreTable {
  enum class Type { Integer, Real, Text };
  std::string name;
  std::vector<std::pair<std::string, Type>> columns;
  // Whether every name is a plain word (a table that is not is never written or read).
  bool Valid() const;
};
using StoreCell = std::variant<int64_t, double, std::string>;
// One row: its cells in the table's column order.
using StoreRow = std::vector<StoreCell>;

// Writes that belong together (a purchase: the lower balance and the unlock). A store
// applies a batch whole or not at all, and works out its sums and maxima from the values
// it holds at that moment, so two games on one store never lose each other's updates.
class StoreBatch {
 public:
  enum class Op { Set, Add, Raise, RequireAtLeast, RequireOtherThan };
  struct Step {
    Op op;
    std::string key;
    int64_t value;
    int32_t min = 0;  // Add: the range the sum is kept in
    int32_t max = 0;
  };

  // key = value.
  StoreBatch& Set(std::string_view key, int32_t value);
  // key = old + delta, brought into min ... max (an old value outside it counts as the
  // nearest end).
  StoreBatch& Add(std::string_view key, int64_t delta, int32_t min, int32_t max);
  // key = value when that is more than the old value.
  StoreBatch& Raise(std::string_view key, int32_t value);
  // The batch applies only when key holds at least `value` (a balance that covers a price).
  StoreBatch& RequireAtLeast(std::string_view key, int32_t value);
  // The batch applies only when key does not hold `value` (a reward not yet claimed).
  StoreBatch& RequireOtherThan(std::string_view key, int32_t value);
  // Adds a row to `table` (cells in its column order) with the batch's writes: the row and
  // the writes land together or not at all. A row whose cells do not fit the table is left
  // out with one line.
  StoreBatch& AddRow(const StoreTable& table, StoreRow cells);
  // Appends the steps of `more`, its requirements and rows included.
  StoreBatch& Append(const StoreBatch& more);

  struct NewRow {
    StoreTable table;
    StoreRow cells;
  };
  const std::vector<Step>& steps() const { return steps_; }
  const std::vector<NewRow>& rows() const { return rows_; }
  bool empty() const { return steps_.empty() && rows_.empty(); }
  bool HasRequirements() const;
  // The steps on `key` alone, in order (no rows).
  StoreBatch Only(std::string_view key) const;

  using Values = std::map<std::string, int32_t, std::less<>>;
  using Reader = std::function<std::optional<int32_t>(std::string_view key)>;
  enum class Outcome { Apply, Refused, ReadFailed };
  // The values the batch writes, worked out from `read` (called for each key whose old
  // value matters). Refused: a requirement is not met (skipped when `checkRequirements` is
  // false); ReadFailed: a read gave nullopt. `out` is filled only for Apply.
  Outcome Evaluate(const Reader& read, Values& out, bool checkRequirements = true) const;

 private:
  std::vector<Step> steps_;
  std::vector<NewRow> rows_;
};

// Implementations are not thread-safe: call them from the game thread.
class ProgressStore {
 public:
  virtual ~ProgressStore() = default;
  // The value last written under `key`, or 0 when it was never written (or was deleted).
  virtual int32_t GetInt(std::string_view key) = 0;
  // Stores `value` under `key`. A persistent store has committed it when this returns:
  // the value survives the app being killed right after the call.
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  // Like GetInt, but tells a failed read (nullopt) from a key never written (0), for
  // decisions that must not be taken on a read that went wrong.
  virtual std::optional<int32_t> TryGetInt(std::string_view key) { return GetInt(key); }
  // Applies `batch` as one commit: afterwards all its writes hold or, after a kill, none.
  // False, with nothing written, when a requirement of the batch is not met. A persistent
  // store has committed it when this returns, as SetInt has.
  virtual bool Apply(const StoreBatch& batch);
  // The rows of `table` whose column `whereColumn` holds the integer `whereValue` (every row
  // when `whereColumn` is empty), newest first, at most `limit` of them (0: all). A table
  // never written reads empty; a read that fails reads empty after one line.
  virtual std::vector<StoreRow> Rows(const StoreTable& table, std::string_view whereColumn = {},
                                     int64_t whereValue = 0, size_t limit = 0);
  // Removes every key and every table's rows; afterwards every read gives 0 and every table
  // reads empty.
  virtual void DeleteAll() = 0;
  // Removes `key`, as if it had never been written (a store that cannot remove it writes
  // 0, which reads the same).
  virtual void Forget(std::string_view key) { SetInt(key, 0); }
  // Where the values live, for messages: the file path, or a note that nothing is saved.
  virtual std::string Describe() const = 0;
  // The store's file; empty for a store in memory. Outputs never replace it.
  virtual std::filesystem::path File() const { return {}; }
  // True when a value written this run is not saved: a write that failed and has not been
  // saved since, or any write to a store that stands in memory for a file that could not be
  // opened.
  virtual bool HasUnsavedWrites() const { return false; }

 protected:
  // For stores without transactions of their own: Apply adds each row of a batch it applied
  // through this (the default keeps nothing).
  virtual void AddRowNow(const StoreBatch::NewRow&) {}
};

// Whether `row` fits `table`: as many cells as columns, each of the column's type.
bool RowFits(const StoreTable& table, const StoreRow& row);
// The rows of `rows` (oldest first) that match, newest first, at most `limit` (0: all): the
// reading rule of ProgressStore::Rows, for stores that hold their rows themselves.
std::vector<StoreRow> PickRows(const StoreTable& table, const std::vector<StoreRow>& rows,
                               std::string_view whereColumn, int64_t whereValue, size_t limit);

// Opens the store file dataDir/"progress.db", creating the folder and the file if needed.
// A file that is not a readable store is renamed (never deleted) to
// "progress.db.corrupt-<UTC time as 20261222T193501Z>" (then "-1", "-2"... if taken), one
// warning line names both paths, and a fresh store is made. When the folder cannot be made
// or the file cannot be opened at all, one error line says progress will not be saved this
// run and an in-memory store is returned. Never returns null. `now` names a moved-aside file.
// In the browser the store file is saved to the page's storage after every write
// (browser_storage.h).
std::unique_ptr<ProgressStore> OpenProgressStore(
    const std::filesystem::path& dataDir,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Reads one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The real process environment (std::getenv).
std::optional<std::string> ProcessEnv(const char* name);

// The folder for progress.db, first match wins: `cliDataDir` (the --data-dir value) when
// given and non-empty; $ZIGBEAT_DATA_DIR when set and non-empty; $XDG_DATA_HOME/zigbeat
// when XDG_DATA_HOME is absolute; $HOME/.local/share/zigbeat. With no usable HOME either,
// one warning line and the relative folder "zigbeat-data". Creates nothing.
std::filesystem::path ResolveDataDir(std::optional<std::string> cliDataDir,
                                     const EnvLookup& env = ProcessEnv);

}  // namespace zb
