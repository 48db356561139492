#pragma once
// Writing pixels read back from a renderer (or put together from several) as a PNG file.
#include <string>

#include "platform/render/renderer.h"

namespace zb::gfx {

// False, with one warning line naming the path, when the image is empty or cannot be written.
bool SavePngImage(const Image& image, const std::string& path);

}  // namespace zb::gfx
