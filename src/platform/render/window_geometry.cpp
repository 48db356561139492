/*
 * Asks the X server for a window's width and height, using the display and window handles SDL
 * holds. Each step that fails gives an empty result, as does a build for anything but native
 * Linux.
 */
#include "platform/render/window_geometry.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// SDL's headers name the X parts of its window information only when asked to.
#define SDL_VIDEO_DRIVER_X11 1
#define ZB_WINDOW_GEOMETRY_X11 1
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif

#include <SDL.h>
#include <SDL_syswm.h>

namespace zb::gfx {

#ifdef ZB_WINDOW_GEOMETRY_X11
std::optional<WindowPixels> RealWindowSize(SDL_Window* window) {
  using GetAttributesFn = Status (*)(Display*, Window, XWindowAttributes*);
  static const GetAttributesFn getAttributes = [] {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);  // kept for the whole run
    return xlib ? reinterpret_cast<GetAttributesFn>(dlsym(xlib, "XGetWindowAttributes")) : nullptr;
  }();
  if (!window || !getAttributes) return std::nullopt;
  SDL_SysWMinfo info;
  // SDL reads this version to learn which struct layout the caller was built with, so it must be
  // set before the query.
  SDL_VERSION(&info.version);
  // The driver details share a union, so the x11 member is read only once the subsystem is known
  // to be X11.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  XWindowAttributes attributes;
  if (!getAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return std::nullopt;
  return WindowPixels{attributes.width, attributes.height};
}
#else
std::optional<WindowPixels> RealWindowSize(SDL_Window*) {
  return std::nullopt;
}
#endif

}  // namespace zb::gfx
