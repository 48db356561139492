/*
 * Loads the icon into a surface, then gives it to the window and frees it, so the surface must not
 * be used after SetWindowIcon.
 */
#include "platform/render/window_icon.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/log.h"

namespace zb::gfx {

SDL_Surface* LoadIconSurface(const std::string& svgPath) {
  SDL_Surface* icon = IMG_Load(svgPath.c_str());
  if (!icon || icon->w <= 0 || icon->h <= 0) {
    LogWarning("window icon " + svgPath + " cannot be read (" + IMG_GetError() +
               "): the window keeps the system's icon");
    // A surface that loaded with no area is still owned here.
    if (icon) SDL_FreeSurface(icon);
    return nullptr;
  }
  return icon;
}

void SetWindowIcon(SDL_Window* window, SDL_Surface* icon) {
  if (!icon) return;
  if (window) SDL_SetWindowIcon(window, icon);  // SDL keeps its own copy
  SDL_FreeSurface(icon);
}

}  // namespace zb::gfx
