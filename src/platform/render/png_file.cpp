#include "platform/render/png_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/log.h"

namespace zb::gfx {

bool SavePngImage(const Image& image, const std::string& path) {
  if (image.rgba.empty() || image.width <= 0 || image.height <= 0) {
    LogWarning("cannot save " + path + ": nothing was drawn to read back");
    return false;
  }
  // SDL only reads the pixels here; the surface borrows them.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width,
                                         image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  bool ok = surface && IMG_SavePNG(surface, path.c_str()) == 0;
  if (!ok) LogWarning("cannot save " + path + ": " + IMG_GetError());
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace zb::gfx
