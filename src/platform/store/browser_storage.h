#pragma once
// The browser's store saver. In the browser the store's file lives in the page's memory (the
// file system Emscripten gives a page); the page's storage (IndexedDB) keeps a copy of its
// folder. browser_storage.js reads that copy back before the game starts, hands the game the
// folder (--data-dir) and writes the folder back to the storage once the frame that wrote to
// the store is over. With no storage (a private window) the game plays from memory, and the
// page says progress is not kept.
#include <memory>

#include "platform/store/progress_store.h"

namespace zb {

// `store`, opened on the page's folder, saved to the page's storage after every write.
std::unique_ptr<ProgressStore> SavedToBrowserStorage(std::unique_ptr<ProgressStore> store);

}  // namespace zb
