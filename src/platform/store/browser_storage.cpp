#include "platform/store/browser_storage.h"

#include "platform/store/saved_store.h"

// Asks the page to save the store's folder to its storage (browser_storage.js).
extern "C" void zb_browser_storage_changed();

namespace zb {

std::unique_ptr<ProgressStore> SavedToBrowserStorage(std::unique_ptr<ProgressStore> store) {
  zb_browser_storage_changed();  // opening may have made the file, or moved a damaged one aside
  return std::make_unique<SavedStore>(std::move(store), [] { zb_browser_storage_changed(); });
}

}  // namespace zb
