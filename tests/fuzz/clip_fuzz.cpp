// The clip decoder: any bytes, under any of the three names the game looks for, give a
// clip or a silent clip with one line.
#include <cstddef>
#include <cstdint>

#include "fuzz_util.h"
#include "platform/sound/audio_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (zb::fuzz::QuietLog(), true);
  (void)quiet;
  // The first byte picks the extension, so one corpus covers the three formats.
  static const char* const kExtensions[] = {".ogg", ".wav", ".flac"};
  const char* ext = kExtensions[size ? data[0] % 3 : 0];
  const auto& file = zb::fuzz::ScratchFile(ext);
  zb::fuzz::WriteScratch(file, size ? data + 1 : data, size ? size - 1 : 0);
  zb::AudioClip clip = zb::DecodeAudioFile(file, "fuzz");
  if (!clip.empty() &&
      clip.samples().size() != static_cast<size_t>(clip.frames()) * clip.channels())
    __builtin_trap();
  return 0;
}
