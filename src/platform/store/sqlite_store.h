#pragma once
// The persistent store: one SQLite file with the table
//   progress (key TEXT PRIMARY KEY, value INTEGER)
// and the tables of rows that batches add (StoreTable), each made when it is first written,
// with an "id INTEGER PRIMARY KEY" before its columns that keeps the rows' order.
// Every SetInt and every batch is one committed transaction. Most callers want OpenProgressStore
// instead, which also moves a damaged file aside and falls back to memory.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
  // Changes that could not be saved are still read back, and saved again (in the order
  // they were made, each batch whole) on the next write and when the store closes; a read
  // that fails gives 0.
  int32_t GetInt(std::string_view key) override;
  std::optional<int32_t> TryGetInt(std::string_view key) override;
  void SetInt(std::string_view key, int32_t value) override;
  // One transaction that holds the file's write lock from its first read to its commit, so
  // a second game on the same file waits for it and then sees its result.
  bool Apply(const StoreBatch& batch) override;
  // The rows in the file, newest first, and on top of them the rows this run could not save.
  std::vector<StoreRow> Rows(const StoreTable& table, std::string_view whereColumn = {},
                             int64_t whereValue = 0, size_t limit = 0) override;
  void DeleteAll() override;
  void Forget(std::string_view key) override;
  std::string Describe() const override { return file_.string(); }
  std::filesystem::path File() const override { return file_; }
  bool HasUnsavedWrites() const override { return !unsaved_.empty() || unsavedDeleteAll_; }

 private:
  SqliteStore(std::filesystem::path file, sqlite3* db);
  bool Prepare(std::string& error);
  // Steps a statement of the open transaction; false on error.
  bool Step(sqlite3_stmt* stmt);
  bool Upsert(std::string_view key, int32_t value);
  std::optional<int32_t> ReadFile(std::string_view key);
  // Saves what is unsaved and then `batch`, in one transaction. Refused when the batch's
  // requirement is not met (what was unsaved is saved all the same); false when the file
  // could not be written (then nothing of it was).
  enum class Saved { Ok, Refused, Failed };
  Saved SaveWith(const StoreBatch* batch);
  void WarnWriteFailed(const std::string& why);
  // Empties every table of rows (inside the transaction of a DeleteAll).
  bool DeleteEveryRow();
  // Inside the open transaction: makes `row`'s table if it is not there and adds the row.
  bool InsertRow(const StoreBatch::NewRow& row);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* deleteOne_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;

  // What this run changed but could not save, oldest first; it stands on top of the file
  // and is saved again on the next write. Kept as the batches themselves, not their
  // results, so that a sum saved later still adds to what another game wrote meanwhile.
  std::vector<StoreBatch> unsaved_;
  bool unsavedDeleteAll_ = false;  // a DeleteAll is not saved yet: the file reads as empty
  bool writeWarned_ = false;
  bool readWarned_ = false;
};

}  // namespace zb
