// A song the clip decoder (Ogg Vorbis) cannot read, a player's MP3, AAC, FLAC, Opus or WAV,
// is played from the samples the browser decoded for it (src/platform/web/page_import.js:
// a player's song is decoded as its level asks for it, and the import worker keeps the
// samples of the song it imports for its check). The page finds them by the file's bytes.
#ifdef __EMSCRIPTEN__
#include "platform/web/page_decoded_clip.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/log.h"
#include "platform/web/web_audio_ahead.h"

namespace zb {
namespace {

// clang-format off
// The decoded samples of the file at `path`: rate, channels and frames, or 0 when the page has none.
EM_JS(int, PageClipShape, (const char* path, int* rate, int* channels, double* frames), {
  var song = Module.zbDecodedFor ? Module.zbDecodedFor(UTF8ToString(path)) : null;
  if (!song || !song.channels) return 0;
  HEAP32[rate >> 2] = song.rate;
  HEAP32[channels >> 2] = song.channels.length;
  HEAPF64[frames >> 3] = song.channels[0].length;
  return 1;
});
// The first `channels` channels of it as 16-bit samples, interleaved.
EM_JS(void, PageClipSamples, (const char* path, int channels, double frames, short* out), {
  var song = Module.zbDecodedFor(UTF8ToString(path)), at = out >> 1;
  for (var c = 0; c < channels; ++c) {
    var data = song.channels[c];
    for (var f = 0; f < frames; ++f) {
      var v = Math.max(-1, Math.min(1, data[f]));
      HEAP16[at + f * channels + c] = Math.round(v * 32767);
    }
  }
});
// clang-format on

}  // namespace

AudioClip PageDecodedClip(const std::filesystem::path& file, std::string name) {
  int rate = 0, channels = 0;
  double frames = 0;
  if (!PageClipShape(file.c_str(), &rate, &channels, &frames) || rate <= 0 || channels <= 0)
    return {};
  const int keptChannels = std::min(channels, 2);  // a song of more channels plays two
  const double kept = std::min(frames, static_cast<double>(kMaxClipSeconds) * rate);
  if (kept < frames) WarnClipTooLong("audio file '" + file.string() + "'");
  std::vector<int16_t> samples(static_cast<size_t>(kept) * static_cast<size_t>(keptChannels));
  if (samples.empty()) return {};
  PageClipSamples(file.c_str(), keptChannels, kept, samples.data());
  AudioClip clip = AudioClip::FromSamples(std::move(name), rate, keptChannels, std::move(samples));
  if (clip.empty()) return clip;
  MakeWebAudioBufferAhead(clip);
  return clip;
}

}  // namespace zb
#endif
