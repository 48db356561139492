#include "platform/song_picker.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Brings in the page's library (src/platform/web/page_import.js), which mounts the page's
// player levels before the game starts.
extern "C" void zb_page_import_start();

namespace {
// clang-format off
// Transient activation from the tap on the button lasts a few seconds: the frame that
// handles it still may open the picker.
EM_JS(void, PageOpenSongPicker, (), {
  var input = document.getElementById('import-song');
  if (input) input.click();
});
EM_JS(void, PageOpenLevelPicker, (), {
  var input = document.getElementById('open-level');
  if (input) input.click();
});
EM_JS(void, PagePlayerLevelsChanged, (), {
  if (Module.zbPlayerLevelsChanged) Module.zbPlayerLevelsChanged();
});
// clang-format on
}  // namespace
#endif

namespace zb {

bool HasSongPicker() {
#ifdef __EMSCRIPTEN__
  return true;
#else
  return false;
#endif
}

void OpenSongPicker() {
#ifdef __EMSCRIPTEN__
  PageOpenSongPicker();
#endif
}

void OpenLevelPicker() {
#ifdef __EMSCRIPTEN__
  PageOpenLevelPicker();
#endif
}

std::string PageExportDir() {
#ifdef __EMSCRIPTEN__
  return "/zigbeat-export";
#else
  return {};
#endif
}

std::string PagePlayerDataDir() {
#ifdef __EMSCRIPTEN__
  zb_page_import_start();
  return "/zigbeat-player";
#else
  return {};
#endif
}

void PlayerLevelsChanged() {
#ifdef __EMSCRIPTEN__
  PagePlayerLevelsChanged();
#endif
}

}  // namespace zb
