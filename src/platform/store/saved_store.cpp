/*
 * Passes each write to the inner store and then calls `save_`, in that order, so a save finds the
 * write already made. `save_` must hold a callable: an empty std::function throws.
 */
#include "platform/store/saved_store.h"

#include <utility>

namespace zb {

SavedStore::SavedStore(std::unique_ptr<ProgressStore> store, std::function<void()> save)
    : store_(std::move(store)), save_(std::move(save)) {}

void SavedStore::SetInt(std::string_view key, int32_t value) {
  store_->SetInt(key, value);
  save_();
}

bool SavedStore::Apply(const StoreBatch& batch) {
  const bool applied = store_->Apply(batch);
  save_();
  return applied;
}

void SavedStore::DeleteAll() {
  store_->DeleteAll();
  save_();
}

void SavedStore::Forget(std::string_view key) {
  store_->Forget(key);
  save_();
}

}  // namespace zb
