/*
 * Checks an asset name's characters first, then each step between slashes.
 */
#include "platform/asset_names.h"

namespace zb {

bool StaysInsideItsFolder(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (const char c : name)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  size_t stepStart = 0;
  while (stepStart <= name.size()) {
    size_t slash = name.find('/', stepStart);
    if (slash == std::string_view::npos) slash = name.size();
    if (name.substr(stepStart, slash - stepStart) == "..") return false;
    // After the last step this is size() + 1, which ends the loop; "a/.." tests "a", then "..".
    stepStart = slash + 1;
  }
  return true;
}

}  // namespace zb
