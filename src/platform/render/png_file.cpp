#include "platform/render/png_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/file_write.h"
#include "platform/log.h"

namespace zb::gfx {
namespace {

// An SDL stream that appends what is written to a string: the PNG is made in memory, and
// written to disk by the output writer, which checks every write.
std::string* Bytes(SDL_RWops* rw) {
  return static_cast<std::string*>(rw->hidden.unknown.data1);
}

SDL_RWops* StringWriter(std::string& bytes) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &bytes;
  rw->size = [](SDL_RWops* self) -> Sint64 { return static_cast<Sint64>(Bytes(self)->size()); };
  rw->seek = [](SDL_RWops* self, Sint64 offset, int whence) -> Sint64 {
    // Only "where am I": the encoder writes straight through.
    if (offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END))
      return static_cast<Sint64>(Bytes(self)->size());
    return SDL_SetError("a PNG in memory is written straight through");
  };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* self, const void* data, size_t size, size_t count) -> size_t {
    Bytes(self)->append(static_cast<const char*>(data), size * count);
    return count;
  };
  rw->close = [](SDL_RWops* self) -> int {
    SDL_FreeRW(self);
    return 0;
  };
  return rw;
}

}  // namespace

bool EncodePngImage(const Image& image, std::string& png, std::string& error) {
  if (image.rgba.empty() || image.width <= 0 || image.height <= 0) {
    error = "nothing was drawn to read back";
    return false;
  }
  // SDL only reads the pixels here; the surface borrows them.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width,
                                         image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  png.clear();
  SDL_RWops* rw = surface ? StringWriter(png) : nullptr;
  const bool encoded = rw && IMG_SavePNG_RW(surface, rw, /*freedst=*/1) == 0 && !png.empty();
  SDL_FreeSurface(surface);
  if (!encoded) error = IMG_GetError();
  return encoded;
}

bool SavePngImage(const Image& image, const std::string& path,
                  const std::vector<std::filesystem::path>& keep) {
  std::string png, error;
  if (!EncodePngImage(image, png, error)) {
    LogError("cannot save " + path + ": " + error);
    return false;
  }
  if (!WriteOutputFile(path, kPngOutput, png, error, keep)) {
    LogError("cannot save " + error);
    return false;
  }
  return true;
}

}  // namespace zb::gfx
