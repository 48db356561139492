#include "data/text_asset.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zb {

TextAsset LoadTextAsset(const std::filesystem::path& assets, std::string_view name) {
  TextAsset asset;
  asset.name = std::string(name);
  asset.file = assets / (std::string(name) + ".json");
  std::error_code ec;
  if (std::filesystem::is_directory(asset.file, ec)) {
    asset.readError = "it is a folder";
    return asset;
  }
  std::ifstream in(asset.file, std::ios::binary);
  if (!in) {
    asset.readError = std::strerror(errno);
    return asset;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    asset.readError = "read error";
    return asset;
  }
  asset.text = std::move(text).str();
  return asset;
}

}  // namespace zb
