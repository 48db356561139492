#pragma once
// The persistent store: one SQLite file with one table
//   progress (key TEXT PRIMARY KEY, value INTEGER)
// Every SetInt is one committed upsert. Most callers want OpenProgressStore instead, which
// also moves a damaged file aside and falls back to memory.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/store/progress_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zb {

class SqliteStore final : public ProgressStore {
 public:
  enum class OpenStatus {
    Ok,          // `store` is ready
    NotAStore,   // the file exists but is not our store (not SQLite, other tables, damaged)
    CannotOpen,  // the file cannot be opened or written at all (permissions, locked, I/O)
  };
  struct OpenResult {
    std::unique_ptr<SqliteStore> store;  // set only when status is Ok
    OpenStatus status = OpenStatus::CannotOpen;
    std::string reason;  // why it failed, one line (SQLite's message or our check)
  };
  // Opens or creates `file` and checks it (PRAGMA quick_check, table shape). Logs nothing:
  // the caller decides what a failure means. A file that is not a store is left unchanged.
  static OpenResult Open(const std::filesystem::path& file);

  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // When SQLite fails at run time (disk full, locked, read-only), one warning line names the
  // file and SQLite's message, and further failures stay quiet until a write works again.
  // Values that could not be saved are still read back, and saved again on the next write
  // and when the store closes; a read that fails gives 0.
  int32_t GetInt(std::string_view key) override;
  std::optional<int32_t> TryGetInt(std::string_view key) override;
  void SetInt(std::string_view key, int32_t value) override;
  void DeleteAll() override;
  std::string Describe() const override { return file_.string(); }
  std::filesystem::path File() const override { return file_; }
  bool HasUnsavedWrites() const override { return !unsaved_.empty() || unsavedDeleteAll_; }

 private:
  SqliteStore(std::filesystem::path file, sqlite3* db);
  bool Prepare(std::string& error);
  // Steps a write statement; false (and a warning, once per spell of failures) on error.
  bool Commit(sqlite3_stmt* stmt);
  bool Upsert(std::string_view key, int32_t value);
  void SaveUnsaved();

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;

  // What this run wrote but could not save; it overrides the file and is saved again on
  // the next write.
  std::map<std::string, int32_t, std::less<>> unsaved_;
  bool unsavedDeleteAll_ = false;  // a DeleteAll is not saved yet: keys not in unsaved_ read 0
  bool writeWarned_ = false;
  bool readWarned_ = false;
};

}  // namespace zb
