#pragma once
// The game's persistent progress: 32-bit integers under text keys ("Key Lock Level1",
// "Key Diamond"). Keys may hold any text: spaces, quotes, unicode.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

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
  // Removes every key; afterwards every read gives 0.
  virtual void DeleteAll() = 0;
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
