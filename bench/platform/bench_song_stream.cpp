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
#include <vector>

#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/stepwise_stretch.h"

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

// The page's stretch (no song worker there): one piece of 4096 frames (93 ms of sound) as the
// page's frames make them, from level 1's song held whole at a tempo (percent, the
// argument). worst_piece_ms is what a frame that must make one pays at most; the page's own
// cost (WebAssembly) is printed by tests/web/practice.test.mjs.
void StepwiseStretchPieceCost(benchmark::State& state) {
  AudioClipCache cache;
  const AudioClip song = cache.Load(ZIGBEAT_TEST_ASSETS, "Musics/1");
  std::vector<int16_t> pcm = song.samples().empty()
                                ? song.SamplesAgain()
                                : std::vector<int16_t>(song.samples().begin(), song.samples().end());
  const AudioClip held =
      AudioClip::FromSamples("song", song.sampleRate(), song.channels(), std::move(pcm));
  const float tempo = static_cast<float>(state.range(0)) / 100.0f;
  auto stretch = std::make_unique<StepwiseStretch>(held, 10 * held.sampleRate(), tempo);
  double worst = 0, spent = 0, songFrames = 0;
  for (auto _ : state) {
    const double before = stretch->clipFrame();
    const auto start = std::chrono::steady_clock::now();
    const StepwiseStretch::Piece piece = stretch->Next(4096);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(piece.frames);
    state.SetIterationTime(took);
    worst = std::max(worst, took);
    spent += took;
    songFrames += stretch->clipFrame() - before;
    if (stretch->done()) stretch = std::make_unique<StepwiseStretch>(held, 0, tempo);
  }
  state.counters["worst_piece_ms"] = worst * 1e3;
  state.counters["ms_per_song_s"] =
      songFrames > 0 ? spent / (songFrames / held.sampleRate()) * 1e3 : 0;
}
BENCHMARK(StepwiseStretchPieceCost)
    ->Arg(75)
    ->Arg(50)
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zb
