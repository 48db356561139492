#pragma once
// Writing pixels read back from a renderer (or put together from several) as a PNG file.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/render/renderer.h"

namespace zb::gfx {

// The image as a PNG file at `path`, written as an output (platform/file_write.h): to a new
// file renamed into place, replacing only a PNG picture, never one of `keep` nor what a
// symbolic link points to. False, with one error line naming the path, when the image is
// empty or cannot be written (a full disk included).
// The image as a PNG file's bytes. False, with `error` set, when it is empty or cannot be
// encoded.
bool EncodePngImage(const Image& image, std::string& png, std::string& error);

bool SavePngImage(const Image& image, const std::string& path,
                  const std::vector<std::filesystem::path>& keep = {});

}  // namespace zb::gfx
