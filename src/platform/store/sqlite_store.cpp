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

const char* SqlType(StoreTable::Type type) {
  switch (type) {
    case StoreTable::Type::Integer:
      return "INTEGER";
    case StoreTable::Type::Real:
      return "REAL";
    case StoreTable::Type::Text:
      return "TEXT";
  }
  return "BLOB";
}

// Names are plain words (StoreTable::Valid), so they go into the statement as they are.
std::string CreateTableSql(const StoreTable& table) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table.name + " (id INTEGER PRIMARY KEY";
  for (const auto& [name, type] : table.columns) sql += ", " + name + " " + SqlType(type);
  return sql + ")";
}

std::string ColumnList(const StoreTable& table) {
  std::string list;
  for (const auto& column : table.columns) list += (list.empty() ? "" : ", ") + column.first;
  return list;
}

void BindCell(sqlite3_stmt* stmt, int at, const StoreCell& cell) {
  if (const int64_t* i = std::get_if<int64_t>(&cell))
    sqlite3_bind_int64(stmt, at, *i);
  else if (const double* d = std::get_if<double>(&cell))
    sqlite3_bind_double(stmt, at, *d);
  else if (const std::string* t = std::get_if<std::string>(&cell))
    sqlite3_bind_text(stmt, at, t->c_str(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
}

// A cell read back as its column's type (a NULL, or a value another program wrote, is read
// as that type's zero or as SQLite converts it).
StoreCell ReadCell(sqlite3_stmt* stmt, int at, StoreTable::Type type) {
  switch (type) {
    case StoreTable::Type::Integer:
      return static_cast<int64_t>(sqlite3_column_int64(stmt, at));
    case StoreTable::Type::Real:
      return sqlite3_column_double(stmt, at);
    case StoreTable::Type::Text: {
      const unsigned char* text = sqlite3_column_text(stmt, at);
      return std::string(text ? reinterpret_cast<const char*>(text) : "");
    }
  }
  return int64_t{0};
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
    SaveWith(nullptr);  // last chance, e.g. the lock was released since the last write
    if (!unsaved_.empty() || unsavedDeleteAll_) {
      LogWarning("progress file " + file_.string() + ": closing with unsaved progress (" +
                 sqlite3_errmsg(db_) + ")");
    }
  }
  for (sqlite3_stmt* stmt : {select_, upsert_, deleteAll_, deleteOne_, begin_, commit_, rollback_})
    sqlite3_finalize(stmt);
  sqlite3_close(db_);  // the last connection checkpoints and removes progress.db-wal
}

bool SqliteStore::Prepare(std::string& error) {
  auto prepare = [&](const char* sql, sqlite3_stmt** stmt) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK;
  };
  // IMMEDIATE: the write lock is taken before the first read, so a sum read in the
  // transaction cannot be changed by another game before it is written back.
  if (prepare("SELECT value FROM progress WHERE key = ?1", &select_) &&
      prepare("INSERT INTO progress (key, value) VALUES (?1, ?2) "
              "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
              &upsert_) &&
      prepare("DELETE FROM progress", &deleteAll_) &&
      prepare("DELETE FROM progress WHERE key = ?1", &deleteOne_) &&
      prepare("BEGIN IMMEDIATE", &begin_) && prepare("COMMIT", &commit_) &&
      prepare("ROLLBACK", &rollback_)) {
    return true;
  }
  error = sqlite3_errmsg(db_);
  return false;
}

std::optional<int32_t> SqliteStore::ReadFile(std::string_view key) {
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

int32_t SqliteStore::GetInt(std::string_view key) {
  return TryGetInt(key).value_or(0);
}

std::optional<int32_t> SqliteStore::TryGetInt(std::string_view key) {
  if (unsaved_.empty() && !unsavedDeleteAll_) return ReadFile(key);
  // The unsaved changes of this key, in order, on top of the file (or of nothing, when a
  // DeleteAll is unsaved). A key whose last unsaved change set it needs no read at all.
  StoreBatch mine;
  for (const StoreBatch& batch : unsaved_) mine.Append(batch.Only(key));
  StoreBatch::Values values;
  const auto outcome = mine.Evaluate(
      [this](std::string_view k) {
        return unsavedDeleteAll_ ? std::optional<int32_t>(0) : ReadFile(k);
      },
      values, /*checkRequirements=*/false);
  if (outcome != StoreBatch::Outcome::Apply) return std::nullopt;
  if (auto it = values.find(key); it != values.end()) return it->second;
  return unsavedDeleteAll_ ? std::optional<int32_t>(0) : ReadFile(key);
}

bool SqliteStore::Step(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

bool SqliteStore::Upsert(std::string_view key, int32_t value) {
  BindKey(upsert_, key);
  sqlite3_bind_int(upsert_, 2, value);
  return Step(upsert_);
}

void SqliteStore::WarnWriteFailed(const std::string& why) {
  if (writeWarned_) return;
  // Once per spell of failures: a full disk would otherwise print a line per write.
  writeWarned_ = true;
  LogWarning("progress file " + file_.string() + ": could not save (" + why +
             "); keeping unsaved progress in memory and retrying on the next write");
}

SqliteStore::Saved SqliteStore::SaveWith(const StoreBatch* batch) {
  if (!Step(begin_)) {
    WarnWriteFailed(sqlite3_errmsg(db_));
    return Saved::Failed;
  }
  auto fail = [this] {
    const std::string why = sqlite3_errmsg(db_);
    Step(rollback_);
    WarnWriteFailed(why);
    return Saved::Failed;
  };
  // Inside the transaction the file is the truth: the pending delete, if any, is part of it.
  const StoreBatch::Reader read = [this](std::string_view key) { return ReadFile(key); };
  auto write = [&](const StoreBatch& b, bool checkRequirements, bool& refused) {
    StoreBatch::Values values;
    const auto outcome = b.Evaluate(read, values, checkRequirements);
    if (outcome == StoreBatch::Outcome::Refused) refused = true;
    if (outcome != StoreBatch::Outcome::Apply) return outcome == StoreBatch::Outcome::Refused;
    for (const auto& [key, value] : values)
      if (!Upsert(key, value)) return false;
    for (const StoreBatch::NewRow& row : b.rows())
      if (!InsertRow(row)) return false;
    return true;
  };
  if (unsavedDeleteAll_ && (!Step(deleteAll_) || !DeleteEveryRow())) return fail();
  bool refused = false;
  // Batches kept earlier were accepted then: their requirements are not asked again.
  for (const StoreBatch& earlier : unsaved_)
    if (!write(earlier, false, refused)) return fail();
  if (batch && !write(*batch, true, refused)) return fail();
  if (!Step(commit_)) return fail();
  unsaved_.clear();
  unsavedDeleteAll_ = false;
  writeWarned_ = false;
  return refused ? Saved::Refused : Saved::Ok;
}

bool SqliteStore::DeleteEveryRow() {
  // The tables of rows are every table beside the keys' own (made when first written).
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                         "name <> 'progress' AND name NOT LIKE 'sqlite_%'",
                         -1, &list, nullptr) != SQLITE_OK)
    return false;
  int rc;
  while ((rc = sqlite3_step(list)) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
  sqlite3_finalize(list);
  if (rc != SQLITE_DONE) return false;
  for (const std::string& table : tables)
    if (RunSql(db_, ("DELETE FROM \"" + table + "\"").c_str()) != SQLITE_OK) return false;
  return true;
}

bool SqliteStore::InsertRow(const StoreBatch::NewRow& row) {
  if (!RowFits(row.table, row.cells)) return true;  // AddRow said so when it left it out
  if (RunSql(db_, CreateTableSql(row.table).c_str()) != SQLITE_OK) return false;
  std::string sql = "INSERT INTO " + row.table.name + " (" + ColumnList(row.table) + ") VALUES (";
  for (size_t i = 0; i < row.cells.size(); ++i) sql += i ? ", ?" : "?";
  sql += ")";
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) return false;
  for (size_t i = 0; i < row.cells.size(); ++i)
    BindCell(insert, static_cast<int>(i) + 1, row.cells[i]);
  const bool done = sqlite3_step(insert) == SQLITE_DONE;
  sqlite3_finalize(insert);
  return done;
}

std::vector<StoreRow> SqliteStore::Rows(const StoreTable& table, std::string_view whereColumn,
                                        int64_t whereValue, size_t limit) {
  if (!table.Valid()) return {};
  // What this run could not save is the newest of all.
  std::vector<StoreRow> unsaved;
  for (const StoreBatch& batch : unsaved_)
    for (const StoreBatch::NewRow& row : batch.rows())
      if (row.table.name == table.name && RowFits(table, row.cells)) unsaved.push_back(row.cells);
  std::vector<StoreRow> rows = PickRows(table, unsaved, whereColumn, whereValue, limit);
  if (unsavedDeleteAll_ || (limit && rows.size() >= limit)) return rows;

  std::string exists;
  const std::string look = "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = '" +
                           table.name + "'";
  if (RunSql(db_, look.c_str(), &exists) != SQLITE_OK || exists == "0") return rows;
  bool known = whereColumn.empty();
  for (const auto& column : table.columns) known = known || column.first == whereColumn;
  if (!known) return rows;
  std::string sql = "SELECT " + ColumnList(table) + " FROM " + table.name;
  if (!whereColumn.empty()) sql += " WHERE " + std::string(whereColumn) + " = ?1";
  sql += " ORDER BY id DESC";
  if (limit) sql += " LIMIT " + std::to_string(limit - rows.size());
  sqlite3_stmt* select = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &select, nullptr);
  if (rc == SQLITE_OK) {
    if (!whereColumn.empty()) sqlite3_bind_int64(select, 1, whereValue);
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
      StoreRow row;
      for (size_t i = 0; i < table.columns.size(); ++i)
        row.push_back(ReadCell(select, static_cast<int>(i), table.columns[i].second));
      rows.push_back(std::move(row));
    }
  }
  sqlite3_finalize(select);
  if (rc != SQLITE_DONE && !readWarned_) {
    readWarned_ = true;
    LogWarning("progress file " + file_.string() + ": could not read the table " + table.name +
               " (" + sqlite3_errmsg(db_) + ")");
  }
  return rows;
}

bool SqliteStore::Apply(const StoreBatch& batch) {
  switch (SaveWith(&batch)) {
    case Saved::Ok:
      return true;
    case Saved::Refused:
      return false;
    case Saved::Failed:
      break;
  }
  // Not saved now: the batch is kept whole and saved with the next write. Its requirement
  // is judged by what this run knows; one that cannot be read refuses, so nothing is taken
  // on a guess.
  StoreBatch::Values ignored;
  const auto outcome =
      batch.Evaluate([this](std::string_view key) { return TryGetInt(key); }, ignored);
  if (outcome == StoreBatch::Outcome::Refused) return false;
  if (outcome == StoreBatch::Outcome::ReadFailed && batch.HasRequirements()) return false;
  unsaved_.push_back(batch);
  return true;
}

void SqliteStore::SetInt(std::string_view key, int32_t value) {
  Apply(StoreBatch().Set(key, value));
}

void SqliteStore::Forget(std::string_view key) {
  // What is unsaved goes first, so no earlier write of the key comes back after the delete;
  // when the file cannot be written, a 0 waits with the rest and reads the same.
  if ((!unsaved_.empty() || unsavedDeleteAll_) && SaveWith(nullptr) == Saved::Failed) {
    SetInt(key, 0);
    return;
  }
  BindKey(deleteOne_, key);
  if (!Step(deleteOne_)) {
    WarnWriteFailed(sqlite3_errmsg(db_));
    SetInt(key, 0);
  }
}

void SqliteStore::DeleteAll() {
  unsaved_.clear();
  unsavedDeleteAll_ = true;
  SaveWith(nullptr);
}

}  // namespace zb
