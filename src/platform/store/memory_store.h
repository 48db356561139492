#pragma once
// A store that keeps values in memory only: for tests, and the fallback when no store file
// can be opened (progress is then lost when the game quits).
#include <map>

#include "platform/store/progress_store.h"

namespace zb {

class MemoryStore final : public ProgressStore {
 public:
  // `standsInForAFile`: the fallback for a store file that could not be opened, whose
  // writes count as unsaved (HasUnsavedWrites).
  explicit MemoryStore(bool standsInForAFile = false) : standsInForAFile_(standsInForAFile) {}
  int32_t GetInt(std::string_view key) override;
  void SetInt(std::string_view key, int32_t value) override;
  void DeleteAll() override {
    values_.clear();
    tables_.clear();
    written_ = true;
  }
  void Forget(std::string_view key) override {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    written_ = true;
  }
  std::vector<StoreRow> Rows(const StoreTable& table, std::string_view whereColumn = {},
                             int64_t whereValue = 0, size_t limit = 0) override;
  std::string Describe() const override { return "memory (not saved)"; }
  bool HasUnsavedWrites() const override { return standsInForAFile_ && written_; }

 protected:
  void AddRowNow(const StoreBatch::NewRow& row) override;

 private:
  std::map<std::string, int32_t, std::less<>> values_;
  std::map<std::string, std::vector<StoreRow>, std::less<>> tables_;  // rows oldest first
  bool standsInForAFile_ = false;
  bool written_ = false;
};

}  // namespace zb
