#pragma once
// Renders a composed song with FluidSynth and a General MIDI soundfont, masters it and writes
// OGG Vorbis through libsndfile.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "score.h"

namespace zb::compose {

inline constexpr int kSampleRate = 44100;
#ifndef ZIGBEAT_DEFAULT_SOUNDFONT
#define ZIGBEAT_DEFAULT_SOUNDFONT "/usr/share/sounds/sf2/FluidR3_GM.sf2"
#endif
inline constexpr const char* kDefaultSoundfont = ZIGBEAT_DEFAULT_SOUNDFONT;

struct Audio {
  std::vector<float> left, right;
  double Seconds() const { return static_cast<double>(left.size()) / kSampleRate; }
};

struct RenderOptions {
  uint32_t channelMask = 0xFFFF;  // bit c set: MIDI channel c sounds (drums only: 1u << 9)
  double maxSeconds = 0;          // render only the first seconds; 0 = the whole song
};

// True when `path` is a SoundFont FluidSynth can load.
bool SoundfontReadable(const std::string& path);

// Renders `song` at 44100 Hz stereo. Thread-safe: every call makes its own synthesizer.
// Returns nullopt with *error set if the soundfont cannot be loaded.
std::optional<Audio> RenderSong(const Song& song, const std::string& soundfont,
                                const RenderOptions& options, std::string* error);

// Brings the song to an even loudness (about -15 dBFS RMS) under a look-ahead peak limiter at
// `ceiling`, and fades the last `fadeSeconds` so the song ends softly.
void Master(Audio* audio, double ceiling, double fadeSeconds);

// Peak-normalises a short sound to `peak`, trims the silent tail and fades the last 20 ms.
void MasterEffect(Audio* audio, double peak);

// Writes OGG Vorbis at `quality` (0..1) to a temporary file beside `path`, then renames it.
bool WriteOgg(const std::string& path, const Audio& audio, double quality, std::string* error);

// Writes 16-bit WAV the same way (debug stems).
bool WriteWav(const std::string& path, const Audio& audio, std::string* error);

}  // namespace zb::compose
