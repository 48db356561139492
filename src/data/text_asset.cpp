/*
 * Loads a named JSON asset under a size limit, keeping any failure reason.
 */
#include "data/text_asset.h"

#include "platform/file_read.h"

namespace zb {

TextAsset LoadTextAsset(const std::filesystem::path& assets, std::string_view name) {
  TextAsset asset;
  asset.name = std::string(name);
  // Appended as text, so "a.b" gives "a.b.json".
  asset.file = assets / (std::string(name) + ".json");
  std::string why;
  if (!ReadWholeFile(asset.file, kMaxLevelFileBytes, asset.text, why)) asset.readError = why;
  return asset;
}

}  // namespace zb
