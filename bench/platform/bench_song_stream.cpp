// What a streamed song costs the frame loop: level 1's song playing on the OpenAL device
// (mixing into OpenAL's null output, as a player's device would mix into a sound card),
// and, once a frame for a few seconds, what the loop calls for it: the device's update
// and the song's position. The file is read by the song's own worker meanwhile. Times in
// microseconds; heard_s is how far the song got (it keeps pace with the time spent).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_device.h"

namespace zb {
namespace {

void FrameLoopCostOfASong(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", /*overwrite=*/0);
  std::unique_ptr<AudioDevice> device = OpenAudioDevice(/*allowReal=*/true);
  if (device->kind() != AudioDeviceKind::Real) {
    state.SkipWithError("OpenAL has no output here");
    return;
  }
  AudioClipCache cache;
  const AudioClip song = cache.Load(ZIGBEAT_TEST_ASSETS, "Musics/1");
  auto channel = device->CreateChannel();
  channel->PlayOneShot(song);
  double worst = 0, total = 0, heard = 0;
  int frames = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
    const auto start = std::chrono::steady_clock::now();
    device->Advance(1.0 / 60);
    heard = channel->PlaybackSeconds().value_or(-1);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    worst = std::max(worst, took);
    total += took;
    ++frames;
  }
  state.counters["mean_us"] = total / frames * 1e6;
  state.counters["worst_us"] = worst * 1e6;
  state.counters["heard_s"] = heard;
}
BENCHMARK(FrameLoopCostOfASong)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zb
