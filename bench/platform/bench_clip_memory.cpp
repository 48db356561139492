// What a decoded clip holds: each sound effect and a song decoded as the game does, with the
// heap it takes (the samples and the room kept beside them) and what is left once an audio
// device holds the clip in a copy of its own (OpenAL's buffer) or needs none (the silent
// device). A song is streamed by the OpenAL device: decoded as the game does, it holds only its
// length (held_as_loaded_MB). Counters in MB; the time is the decode's.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <string>

#include "platform/sound/audio_clip.h"

namespace zb {
namespace {

double HeapMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

void DecodeClip(benchmark::State& state, const std::filesystem::path& file) {
  double held = 0, left = 0, samples = 0, asLoaded = 0;
  for (auto _ : state) {
    {
      const double before = HeapMb();
      const AudioClip loaded = DecodeAudioFileForStreaming(file, file.stem().string());
      asLoaded = HeapMb() - before;
    }
    const double before = HeapMb();
    const AudioClip clip = DecodeAudioFile(file, file.stem().string());
    held = HeapMb() - before;
    samples = static_cast<double>(clip.frames() * clip.channels()) * 2 / 1e6;
    clip.ReleaseSamples();
    left = HeapMb() - before;
  }
  state.counters["samples_MB"] = samples;
  state.counters["held_MB"] = held;
  state.counters["held_once_played_MB"] = left;
  state.counters["held_as_loaded_MB"] = asLoaded;
}

const bool registered = [] {
  const std::filesystem::path assets = ZIGBEAT_TEST_ASSETS;
  for (const char* clip : {"Sounds/Click", "Sounds/BuySong", "Sounds/Play", "Sounds/Win",
                           "Sounds/Die", "Sounds/EndGame", "Musics/1", "Musics/8"}) {
    const std::filesystem::path file = AudioClipCache::FindFile(assets, clip);
    if (file.empty()) continue;
    benchmark::RegisterBenchmark((std::string("DecodeClip/") + clip).c_str(),
                                 [file](benchmark::State& s) { DecodeClip(s, file); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  return true;
}();

}  // namespace
}  // namespace zb
