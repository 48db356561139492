#pragma once
// The browser build's clip of a song its Ogg Vorbis decoder cannot read: the samples the
// browser's own decoder made of the file (page_decoded_clip.cpp). The empty clip when the
// page has none for it.
#include <filesystem>
#include <string>

#include "platform/sound/audio_clip.h"

namespace zb {

AudioClip PageDecodedClip(const std::filesystem::path& file, std::string name);

}  // namespace zb
