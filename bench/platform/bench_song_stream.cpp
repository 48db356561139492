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

// What the practice's stretch costs per second of song: level 1's song streamed at a tempo
// (percent, the argument) into the loopback device, whose mix waits for the stream's worker
// to refill, so the time taken is the worker's decoding and stretching (and the mix). At
// 100 the song is not stretched: the difference is the stretch's own cost. The frame loop
// of a real device waits for none of it: the worker does it beside the loop.
void StretchCostPerSecondOfSong(benchmark::State& state) {
  auto device = OpenLoopbackAudioDevice();
  if (!device) {
    state.SkipWithError("OpenAL has no loopback device here");
    return;
  }
  AudioClipCache cache;
  const AudioClip song = cache.Load(ZIGBEAT_TEST_ASSETS, "Musics/1");
  const float tempo = static_cast<float>(state.range(0)) / 100.0f;
  constexpr int kSecondsHeard = 8;
  double songSeconds = 0, spent = 0;
  for (auto _ : state) {
    auto channel = device->CreateChannel();
    channel->SetTempo(tempo);
    channel->PlayOneShotFrom(song, 10.0);
    const auto start = std::chrono::steady_clock::now();
    device->Render(kSecondsHeard * LoopbackAudioDevice::kSampleRate);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    songSeconds += channel->PlaybackSeconds().value_or(10.0) - 10.0;
    spent += took;
    state.SetIterationTime(took);
  }
  state.counters["ms_per_song_s"] = songSeconds > 0 ? spent / songSeconds * 1e3 : 0;
}
BENCHMARK(StretchCostPerSecondOfSong)
    ->Arg(100)
    ->Arg(75)
    ->Arg(50)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zb
