#pragma once
// A store whose file is saved somewhere else as well, after every write: the browser keeps a
// copy of the store's folder in the page's storage (browser_storage.h). Reads and writes go to
// the store inside, unchanged; after each write has returned, `save` is called.
#include <functional>
#include <memory>

#include "platform/store/progress_store.h"

namespace zb {

class SavedStore final : public ProgressStore {
 public:
  // `store` is never null. `save` is called on the game thread after every SetInt, Apply,
  // DeleteAll and Forget, whatever came of it (a refused batch may still have saved the
  // store's earlier unsaved writes); never after a read.
  SavedStore(std::unique_ptr<ProgressStore> store, std::function<void()> save);

  int32_t GetInt(std::string_view key) override { return store_->GetInt(key); }
  std::optional<int32_t> TryGetInt(std::string_view key) override { return store_->TryGetInt(key); }
  void SetInt(std::string_view key, int32_t value) override;
  bool Apply(const StoreBatch& batch) override;
  std::vector<StoreRow> Rows(const StoreTable& table, std::string_view whereColumn = {},
                             int64_t whereValue = 0, size_t limit = 0) override {
    return store_->Rows(table, whereColumn, whereValue, limit);
  }
  void DeleteAll() override;
  void Forget(std::string_view key) override;
  std::string Describe() const override { return store_->Describe(); }
  std::filesystem::path File() const override { return store_->File(); }
  bool HasUnsavedWrites() const override { return store_->HasUnsavedWrites(); }

 private:
  std::unique_ptr<ProgressStore> store_;
  std::function<void()> save_;
};

}  // namespace zb
