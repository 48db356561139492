/*
 * Keeps keys and rows in two ordered maps, gone with the object. Batches come in through
 * ProgressStore::Apply, which calls SetInt for each value and AddRowNow for each row; any write
 * sets `written_`.
 */
#include "platform/store/memory_store.h"

namespace zb {

int32_t MemoryStore::GetInt(std::string_view key) {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void MemoryStore::SetInt(std::string_view key, int32_t value) {
  written_ = true;
  auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
}

void MemoryStore::AddRowNow(const StoreBatch::NewRow& row) {
  written_ = true;
  // The first row makes the table's list. Appending keeps it oldest first, as PickRows expects.
  tables_[row.table.name].push_back(row.cells);
}

std::vector<StoreRow> MemoryStore::Rows(const StoreTable& table, std::string_view whereColumn,
                                        int64_t whereValue, size_t limit) {
  auto it = tables_.find(table.name);
  if (it == tables_.end()) return {};
  return PickRows(table, it->second, whereColumn, whereValue, limit);
}

}  // namespace zb
