// A song the page's picker (or a drop on the page) wrote into the page's memory reaches the
// game as a file dropped on the window: the event SDL makes for one on the desktop.
#ifdef __EMSCRIPTEN__
#include <SDL.h>
#include <emscripten.h>

extern "C" EMSCRIPTEN_KEEPALIVE int zb_page_drop_file(const char* path) {
  SDL_Event e{};
  e.type = SDL_DROPFILE;
  e.drop.file = SDL_strdup(path);  // the input source frees it once copied
  e.drop.windowID = 0;
  return SDL_PushEvent(&e) == 1 ? 1 : 0;
}
#endif
