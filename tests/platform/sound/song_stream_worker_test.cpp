// A song streamed from its file by a worker of its own, heard through the OpenAL loopback
// device: it plays on with no call from the frame loop, and stopping, moving or destroying
// it while the worker is reading is clean.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/sound/audio_device.h"
#include "sound_test_util.h"

namespace zb {
namespace {

constexpr int kRate = LoopbackAudioDevice::kSampleRate;
constexpr int kOut = LoopbackAudioDevice::kChannels;
// Second k of the song is a tone of SteppedHz(k), so what is heard tells where it stands.
constexpr int kSongSeconds = 12;
double SteppedHz(int second) {
  return 300.0 + 60.0 * second;
}

int Frames(double seconds) {
  return static_cast<int>(std::lround(seconds * kRate));
}

class SongStreamWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No output is needed: without this OpenAL starts a PulseAudio client thread to look
    // for a server, whose locks the thread sanitizer cannot see and reports as races.
    setenv("ALSOFT_DRIVERS", "null", /*overwrite=*/0);
    std::string whyNot;
    device_ = OpenLoopbackAudioDevice(&whyNot);
    if (device_ == nullptr) GTEST_SKIP() << "no OpenAL loopback device: " << whyNot;
  }

  // The stepped song as a file of type `extension`, at `rate` with `channels` (Vorbis at a
  // high rate in stereo keeps the worker reading longest).
  AudioClip SteppedSong(const std::string& extension, int rate = kRate, int channels = 1) {
    std::vector<int16_t> samples;
    for (int second = 0; second < kSongSeconds; ++second) {
      const std::vector<int16_t> tone = test::Sine(SteppedHz(second), 1.0, rate, channels, 0.25);
      samples.insert(samples.end(), tone.begin(), tone.end());
    }
    test::WriteSound(dir_.path() / ("songs/stepped" + extension), samples, rate, channels);
    AudioClip song = cache_.Load(dir_.path(), "songs/stepped");
    EXPECT_TRUE(song.streamed());
    return song;
  }

  // The left channel's level and frequency over `mix`, skipping the ramp of a fresh start.
  static double LeftRms(const std::vector<float>& mix, int skip = 1024) {
    return test::Rms(mix, 0, kOut, skip);
  }
  static double LeftHz(const std::vector<float>& mix, int skip = 1024) {
    const int frames = static_cast<int>(mix.size() / kOut) - skip;
    return test::ZeroCrossings(mix, 0, kOut, skip) / 2.0 * kRate / frames;
  }

  test::TempDir dir_{"zigbeat-stream"};
  AudioClipCache cache_;
  std::unique_ptr<LoopbackAudioDevice> device_;
};

// Mixed the way a real device mixes (waiting for no one) in real time for three seconds,
// with no call from the frame loop at all, the song sounds throughout, with no gap where
// a buffer ran out, and stands exactly where the mix has got to: from its start, and after
// a pause long enough for the worker to fall asleep.
TEST_F(SongStreamWorkerTest, PlaysOnForSecondsWithNoCallFromTheFrameLoop) {
  LogCapture log;
  const AudioClip song = SteppedSong(".wav");
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "after a pause" : "from its start");
    auto channel = device_->CreateChannel();
    channel->PlayOneShot(song);
    if (paused) {
      channel->Pause();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      channel->Resume();
    }
    constexpr double kSlice = 0.02;
    std::vector<float> heard;
    for (int i = 0; i < static_cast<int>(3.0 / kSlice); ++i) {
      std::this_thread::sleep_for(std::chrono::duration<double>(kSlice));
      const std::vector<float> slice = device_->RenderWithoutWaiting(Frames(kSlice));
      heard.insert(heard.end(), slice.begin(), slice.end());
    }
    const int quarter = Frames(0.25);
    for (int at = 0; at + quarter <= static_cast<int>(heard.size() / kOut); at += quarter) {
      const std::vector<float> part(heard.begin() + at * kOut,
                                    heard.begin() + (at + quarter) * kOut);
      EXPECT_GT(LeftRms(part, 0), 0.1) << "silent at " << static_cast<double>(at) / kRate << " s";
    }
    const double mixed = static_cast<double>(heard.size() / kOut) / kRate;
    EXPECT_NEAR(channel->PlaybackSeconds().value_or(-99), mixed, 1.0 / kRate);
  }
  EXPECT_EQ(log.lines(), 0) << log.text();
}

// Stop, a move far into the song, a restart and the channel's or the device's end, each
// coming while the worker may be reading the next chunk (the mix has just used up a
// buffer; the moment is swept across the worker's wait between looks). After a move the
// song stands exactly where asked and sounds that place: what the worker had read ahead
// for the old place is dropped.
TEST_F(SongStreamWorkerTest, StopMoveRestartAndDestroyDuringARefillAreClean) {
  LogCapture log;
  constexpr int kSongRate = 96000;
  const AudioClip song = SteppedSong(".ogg", kSongRate, 2);
  auto channel = device_->CreateChannel();
  for (int step = 0; step < 64; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Each of the four actions comes at 16 moments 4 ms apart, across the worker's wait
    // between two looks at the source.
    const auto wait = std::chrono::milliseconds((step * 5) % 64);
    const double start = 0.25 * (step % 16);
    channel->PlayOneShotFrom(song, start);
    device_->RenderWithoutWaiting(Frames(1.9));  // three buffers played: the worker refills
    std::this_thread::sleep_for(wait);
    switch (step % 4) {
      case 0:
        channel->Stop();
        EXPECT_FALSE(channel->IsPlaying());
        EXPECT_LT(LeftRms(device_->Render(Frames(0.2)), 0), 1e-6) << "stopped: silent";
        break;
      case 1: {
        // (The mix resamples the song, so its place after a mix is read, not assumed.)
        channel->Pause();
        const double at = channel->PlaybackSeconds().value_or(-99) + 5.3;
        channel->Resume(5.3);  // beyond the queue: read again from the file
        EXPECT_NEAR(channel->PlaybackSeconds().value_or(-99), at, 1.0 / kSongRate);
        const double into = at - std::floor(at);
        const std::vector<float> mix = device_->Render(Frames(0.95 - into));
        EXPECT_GT(LeftRms(mix), 0.1);
        EXPECT_NEAR(LeftHz(mix), SteppedHz(static_cast<int>(at)), 6.0) << "the new place";
        channel->Stop();
        break;
      }
      case 2: {
        channel->Stop();
        channel->PlayOneShotFrom(song, 9.5);
        EXPECT_EQ(channel->PlaybackSeconds().value_or(-99), 9.5);
        const std::vector<float> mix = device_->Render(Frames(0.4));
        EXPECT_NEAR(LeftHz(mix), SteppedHz(9), 6.0);
        channel->Stop();
        break;
      }
      case 3:
        channel.reset();  // the worker stops and joins before the source goes
        channel = device_->CreateChannel();
        break;
    }
  }
  // A channel that outlives its device: the device goes while the song is being refilled.
  channel->PlayOneShot(song);
  device_->RenderWithoutWaiting(Frames(0.55));
  device_.reset();
  channel.reset();
  EXPECT_EQ(log.lines(), 0) << log.text();
}

}  // namespace
}  // namespace zb
