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
#include <vector>

namespace zb {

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
  // Appends the steps of `more`, its requirements included.
  StoreBatch& Append(const StoreBatch& more);

  const std::vector<Step>& steps() const { return steps_; }
  bool empty() const { return steps_.empty(); }
  bool HasRequirements() const;
  // The steps on `key` alone, in order.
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
  // Removes every key; afterwards every read gives 0.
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
};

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
