// The page's song decoder: the browser decodes the player's file (decodeAudioData, so MP3,
// AAC, OGG, Opus, FLAC and WAV read wherever the browser reads them) before the import
// worker starts, and hands the worker the samples beside the file (web/import_worker_pre.js:
// Module.zbDecodedSongs, by the file's path). The song then goes through the same StreamedSong,
// the same limits and the same lines as a song libsndfile decodes on the desktop.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/song_analysis.h"

namespace zb {
namespace {

// clang-format off
// The decoded song's rate, channels and frames; 0 when the page has no samples for `path`
// (then PageSongProblem says why).
EM_JS(int, PageSongShape, (const char* path, int* rate, int* channels, double* frames), {
  var song = (Module.zbDecodedSongs || {})[UTF8ToString(path)];
  if (!song || !song.channels) return 0;
  HEAP32[rate >> 2] = song.rate;
  HEAP32[channels >> 2] = song.channels.length;
  HEAPF64[frames >> 3] = song.channels[0].length;
  return 1;
});
// Why the browser's decoder could not read it, as a malloc'd string (never null).
EM_JS(char*, PageSongProblem, (const char* path), {
  var song = (Module.zbDecodedSongs || {})[UTF8ToString(path)];
  var why = song && song.error ? String(song.error) : 'the browser could not decode it';
  var size = lengthBytesUTF8(why) + 1, out = _malloc(size);
  stringToUTF8(why, out, size);
  return out;
});
// Frames [from, from + count) of the song, interleaved into `out`.
EM_JS(void, PageSongFrames, (const char* path, double from, int count, float* out), {
  var song = Module.zbDecodedSongs[UTF8ToString(path)];
  var channels = song.channels, n = channels.length, at = out >> 2;
  for (var c = 0; c < n; ++c) {
    var data = channels[c];
    for (var f = 0; f < count; ++f) HEAPF32[at + f * n + c] = data[from + f];
  }
});
// The samples are read: the page's copy goes.
EM_JS(void, PageSongRead, (const char* path), {
  delete Module.zbDecodedSongs[UTF8ToString(path)];
});
// clang-format on

}  // namespace

std::optional<DecodedSong> DecodeSong(const std::filesystem::path& file, std::string& error) {
  const std::string shown = file.string();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    error = shown + ": no such file";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = shown + ": not a regular file";
    return std::nullopt;
  }
  int rate = 0, channels = 0;
  double frames = 0;
  if (!PageSongShape(file.c_str(), &rate, &channels, &frames)) {
    char* why = PageSongProblem(file.c_str());
    error = shown + ": not an audio file the game can read (" + why + ")";
    std::free(why);
    return std::nullopt;
  }
  if (rate < kLowestSongRate || rate > kHighestSongRate) {
    error = shown + ": unsupported sample rate (" + std::to_string(rate) +
            " Hz); the game reads songs of 8 to 384 kHz";
    return std::nullopt;
  }
  if (channels <= 0 || channels > kMostSongChannels) {
    error = shown + ": unsupported channel count (" + std::to_string(channels) +
            "); the game reads songs of 1 to 8 channels";
    return std::nullopt;
  }
  if (frames > kLongestSongSeconds * rate) {
    PageSongRead(file.c_str());
    error = shown + ": longer than 20 minutes; a level is made from a shorter song";
    return std::nullopt;
  }
  const long total = static_cast<long>(frames);
  StreamedSong song(rate, channels, total);
  constexpr int kBlockFrames = 4096;
  std::vector<float> block(static_cast<size_t>(kBlockFrames * channels));
  for (long at = 0; at < total; at += kBlockFrames) {
    const int count = static_cast<int>(std::min<long>(kBlockFrames, total - at));
    PageSongFrames(file.c_str(), static_cast<double>(at), count, block.data());
    song.Add(block.data(), count);
  }
  PageSongRead(file.c_str());
  if (total == 0) {
    error = shown + ": holds no sound";
    return std::nullopt;
  }
  return song.Finish();
}

}  // namespace zb
#endif
