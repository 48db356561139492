/*
 * Keeps integers in a map by key; a key that isn't there reads as 0.
 */
#include "platform/store/memory_store.h"

namespace zb {

int32_t MemoryStore::GetInt(std::string_view key) {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void MemoryStore::SetInt(std::string_view key, int32_t value) {
  written_ = true;
  // Only a new key needs a string built.
  auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
}

}  // namespace zb
