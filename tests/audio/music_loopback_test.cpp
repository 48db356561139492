// The song player heard through the OpenAL loopback device: the fade-in really grows louder
// window by window, the fade-out really dies away to silence.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/music_manager.h"
#include "platform/game_object.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/world.h"
#include "sound_test_util.h"

namespace zb {
namespace {

constexpr int kRate = LoopbackAudioDevice::kSampleRate;
constexpr int kOut = LoopbackAudioDevice::kChannels;
constexpr int kFramesPerStep = 441;  // 10 ms of sound per world frame
constexpr double kStep = double(kFramesPerStep) / kRate;
constexpr int kStepsPerWindow = 10;  // 0.1 s windows

class MusicLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    device_ = OpenLoopbackAudioDevice(&whyNot);
    if (!device_) GTEST_SKIP() << "no OpenAL loopback device: " << whyNot;
    test::WriteSound(dir_.path() / "Musics" / "1.wav", test::Sine(440.0, 6.0, kRate, 1, 0.5), kRate,
                     1);
    world_ = std::make_unique<World>(
        Services{.assets = dir_.path(), .audio = device_.get(), .clips = &clips_});
    GameObject* o = world_->CreateObject("MUSICMANAGER");
    music_ = o->AddComponent<MUSICMANAGER>();
    o->AddComponent<AudioSource>();
    world_->Step(kStep);  // start-up
    ASSERT_TRUE(music_->auSource);
  }
  void TearDown() override { world_.reset(); }

  // RMS of the left channel for each 0.1 s window over `windows` windows, the world and
  // the mixer moving on together.
  std::vector<double> WindowRms(int windows) {
    std::vector<double> out;
    for (int w = 0; w < windows; ++w) {
      std::vector<float> mix;
      for (int s = 0; s < kStepsPerWindow; ++s) {
        world_->Step(kStep);
        std::vector<float> part = device_->Render(kFramesPerStep);
        mix.insert(mix.end(), part.begin(), part.end());
      }
      out.push_back(test::Rms(mix, 0, kOut));
    }
    return out;
  }

  test::TempDir dir_{"zigbeat-sound"};
  std::unique_ptr<LoopbackAudioDevice> device_;
  AudioClipCache clips_;
  std::unique_ptr<World> world_;
  MUSICMANAGER* music_ = nullptr;
};

TEST_F(MusicLoopbackTest, ShowSongRisesAndHideSongFallsToSilence) {
  music_->LoadMusic(1);
  ASSERT_FALSE(music_->SongPlay.empty());
  music_->PlayMusic();

  std::vector<double> rising = WindowRms(11);
  const double full = rising.back();
  EXPECT_GT(full, 0.2) << "a 0.5 sine at full volume";
  EXPECT_LT(rising.front(), 0.15 * full) << "the first window is nearly silent";
  for (size_t i = 1; i < rising.size() - 1; ++i)
    EXPECT_GT(rising[i], rising[i - 1] + 0.03 * full) << "window " << i << " grows louder";

  music_->OffSong();
  std::vector<double> falling = WindowRms(11);
  EXPECT_GT(falling.front(), 0.8 * full);
  for (size_t i = 1; i < 10; ++i)
    EXPECT_LT(falling[i], falling[i - 1] - 0.03 * full) << "window " << i << " grows quieter";
  EXPECT_LT(falling.back(), 1e-4) << "silence after the stop";
  EXPECT_FALSE(music_->auSource->isPlaying());
}

}  // namespace
}  // namespace zb
