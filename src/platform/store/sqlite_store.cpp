#include "platform/store/sqlite_store.h"

#include <sqlite3.h>

#include "platform/log.h"

namespace zb {
namespace {

// Runs `sql` to the end and keeps the first column of the first row in `first`.
int RunSql(sqlite3* db, const char* sql, std::string* first = nullptr) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  bool haveFirst = false;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (first && !haveFirst) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      *first = text ? reinterpret_cast<const char*>(text) : "";
      haveFirst = true;
    }
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// An empty string_view may carry a null pointer, which SQLite would bind as NULL, not "".
void BindKey(sqlite3_stmt* stmt, std::string_view key) {
  sqlite3_bind_text(stmt, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()),
                    SQLITE_STATIC);
}

}  // namespace

SqliteStore::OpenResult SqliteStore::Open(const std::filesystem::path& file) {
  OpenResult result;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    result.reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return result;
  }
  std::unique_ptr<SqliteStore> store(new SqliteStore(file, db));
  auto fail = [&](OpenStatus status, std::string reason) {
    result.status = status;
    result.reason = std::move(reason);
    return std::move(result);
  };
  // SQLite quietly opens a write-protected file read-only; every save would then fail.
  if (sqlite3_db_readonly(db, "main") == 1) return fail(OpenStatus::CannotOpen, "read-only file");
  // Another copy of the game may hold the write lock for a moment (a checkpoint).
  sqlite3_busy_timeout(db, 100);

  // Look before writing anything, so a foreign file is moved aside exactly as it was: until
  // the file is accepted, closing must not checkpoint its -wal into it nor delete the -wal.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::string check;
  rc = RunSql(db, "PRAGMA quick_check", &check);
  if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
    return fail(OpenStatus::NotAStore, sqlite3_errmsg(db));
  }
  if (rc != SQLITE_OK) return fail(OpenStatus::CannotOpen, sqlite3_errmsg(db));
  if (check != "ok") return fail(OpenStatus::NotAStore, "quick_check: " + check);

  std::string tables;
  std::string columns;
  if (RunSql(db, "SELECT count(*) FROM sqlite_schema", &tables) != SQLITE_OK ||
      RunSql(db,
             "SELECT group_concat(name || ' ' || upper(type) || ' ' || pk, ', ') FROM "
             "(SELECT * FROM pragma_table_info('progress') ORDER BY cid)",
             &columns) != SQLITE_OK) {
    return fail(OpenStatus::CannotOpen, sqlite3_errmsg(db));
  }
  const bool fresh = tables == "0";
  if (!fresh && columns.empty()) return fail(OpenStatus::NotAStore, "no progress table");
  if (!fresh && columns != "key TEXT 1, value INTEGER 0") {
    return fail(OpenStatus::NotAStore, "progress table has columns " + columns);
  }

  // Journal: WAL with synchronous=NORMAL. A commit is then one append to progress.db-wal
  // with no fsync: it sits in the kernel's page cache when SetInt returns, so an app that
  // is killed or crashes right after a write keeps it, and a torn write is rolled back,
  // never half applied. Only a power cut could lose the last few commits (the file stays
  // sound). synchronous=FULL would add an fsync to every write, milliseconds on real
  // disks, and buys nothing against app crashes. Where WAL is refused (no shared memory),
  // SQLite keeps its rollback journal, which is just as safe, only slower.
  if (RunSql(db, "PRAGMA journal_mode=WAL") != SQLITE_OK ||
      RunSql(db, "PRAGMA synchronous=NORMAL") != SQLITE_OK) {
    return fail(OpenStatus::CannotOpen, sqlite3_errmsg(db));
  }
  // A key is only ever looked up whole, so the table is one B-tree keyed by the text.
  if (fresh && RunSql(db,
                      "CREATE TABLE IF NOT EXISTS progress "
                      "(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID") !=
                   SQLITE_OK) {
    return fail(OpenStatus::CannotOpen, sqlite3_errmsg(db));
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  std::string error;
  if (!store->Prepare(error)) return fail(OpenStatus::CannotOpen, error);
  result.status = OpenStatus::Ok;
  result.store = std::move(store);
  return result;
}

SqliteStore::SqliteStore(std::filesystem::path file, sqlite3* db)
    : file_(std::move(file)), db_(db) {}

SqliteStore::~SqliteStore() {
  if (!unsaved_.empty() || unsavedDeleteAll_) {
    SaveUnsaved();  // last chance, e.g. the lock was released since the last write
    if (!unsaved_.empty() || unsavedDeleteAll_) {
      LogWarning("progress file " + file_.string() + ": closing with unsaved progress (" +
                 sqlite3_errmsg(db_) + ")");
    }
  }
  sqlite3_finalize(select_);
  sqlite3_finalize(upsert_);
  sqlite3_finalize(deleteAll_);
  sqlite3_close(db_);  // the last connection checkpoints and removes progress.db-wal
}

bool SqliteStore::Prepare(std::string& error) {
  auto prepare = [&](const char* sql, sqlite3_stmt** stmt) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK;
  };
  if (prepare("SELECT value FROM progress WHERE key = ?1", &select_) &&
      prepare("INSERT INTO progress (key, value) VALUES (?1, ?2) "
              "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
              &upsert_) &&
      prepare("DELETE FROM progress", &deleteAll_)) {
    return true;
  }
  error = sqlite3_errmsg(db_);
  return false;
}

int32_t SqliteStore::GetInt(std::string_view key) {
  return TryGetInt(key).value_or(0);
}

std::optional<int32_t> SqliteStore::TryGetInt(std::string_view key) {
  if (auto it = unsaved_.find(key); it != unsaved_.end()) return it->second;
  if (unsavedDeleteAll_) return 0;
  BindKey(select_, key);
  const int rc = sqlite3_step(select_);
  const int32_t value = rc == SQLITE_ROW ? sqlite3_column_int(select_, 0) : 0;
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
    readWarned_ = false;
  } else if (!readWarned_) {
    readWarned_ = true;
    LogWarning("progress file " + file_.string() + ": could not read a value (" +
               sqlite3_errmsg(db_) + "); reading 0");
  }
  sqlite3_reset(select_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return std::nullopt;
  return value;
}

bool SqliteStore::Commit(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) {
    writeWarned_ = false;
  } else if (!writeWarned_) {
    // Once per spell of failures: a full disk would otherwise print a line per tap.
    writeWarned_ = true;
    LogWarning("progress file " + file_.string() + ": could not save (" + sqlite3_errmsg(db_) +
               "); keeping unsaved progress in memory and retrying on the next write");
  }
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

bool SqliteStore::Upsert(std::string_view key, int32_t value) {
  BindKey(upsert_, key);
  sqlite3_bind_int(upsert_, 2, value);
  return Commit(upsert_);
}

void SqliteStore::SetInt(std::string_view key, int32_t value) {
  if (unsaved_.empty() && !unsavedDeleteAll_) {
    if (!Upsert(key, value)) unsaved_.emplace(std::string(key), value);
    return;
  }
  unsaved_.insert_or_assign(std::string(key), value);
  SaveUnsaved();
}

void SqliteStore::DeleteAll() {
  unsaved_.clear();
  unsavedDeleteAll_ = true;
  SaveUnsaved();
}

// Replays what could not be saved, in order: the pending delete first, then the values.
// Stops at the first failure so a broken disk costs one attempt per call.
void SqliteStore::SaveUnsaved() {
  if (unsavedDeleteAll_) {
    if (!Commit(deleteAll_)) return;
    unsavedDeleteAll_ = false;
  }
  for (auto it = unsaved_.begin(); it != unsaved_.end(); it = unsaved_.erase(it)) {
    if (!Upsert(it->first, it->second)) return;
  }
}

}  // namespace zb
