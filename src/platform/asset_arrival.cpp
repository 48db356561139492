#include "platform/asset_arrival.h"

#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

namespace {
// clang-format off
// The page's answer (Module.zbAssetComing in web/shell.html): 1 while the file is coming.
EM_JS(int, PageAssetComing, (const char* path), {
  return Module.zbAssetComing ? (Module.zbAssetComing(UTF8ToString(path)) ? 1 : 0) : 0;
});
// clang-format on
}  // namespace
#endif

namespace zb {

bool AssetOnItsWay(std::string_view assetPath) {
#ifdef __EMSCRIPTEN__
  return PageAssetComing(std::string(assetPath).c_str()) != 0;
#else
  (void)assetPath;
  return false;
#endif
}

}  // namespace zb
