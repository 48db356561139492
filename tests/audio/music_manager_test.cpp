// The song player, frame by frame on the silent device: start-up, song loading, the three
// fades with their steps and timings, the music switch, and the single kept instance.
#include "audio/music_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audio/audio_manager.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/world.h"
#include "sound_test_util.h"

namespace zb {
namespace {

constexpr int kToneRate = 8000;

struct Frame {
  float volume, fVolumeShow, pitch;
  bool playing;
};

// (frame after the call, value) each time the value differs from the frame before.
std::vector<std::pair<int, float>> Changes(const std::vector<Frame>& frames, float Frame::*field,
                                           float before) {
  std::vector<std::pair<int, float>> out;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].*field != before) out.push_back({static_cast<int>(i) + 1, frames[i].*field});
    before = frames[i].*field;
  }
  return out;
}

class MusicManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int id : {1, 2})
      test::WriteSound(dir_.path() / "Musics" / (std::to_string(id) + ".wav"),
                       test::Sine(220.0 * id, 10.0, kToneRate, 1, 0.3), kToneRate, 1);
    world_.AddSystem(&clock_);
    world_.RegisterScene("Boot", [](World& w) {
      GameObject* o = w.CreateObject("MUSICMANAGER");
      o->AddComponent<MUSICMANAGER>();
      o->AddComponent<AudioSource>();
    });
    world_.RegisterScene("Later", [](World& w) {
      GameObject* o = w.CreateObject("MUSICMANAGER copy");
      o->AddComponent<MUSICMANAGER>();
      o->AddComponent<AudioSource>();
    });
    world_.RegisterScene("Other", [](World& w) { w.CreateObject("other scene"); });
    ASSERT_TRUE(world_.LoadSceneNow("Boot"));
    Step();  // start-up
    music_ = MUSICMANAGER::ins.get();
    ASSERT_NE(music_, nullptr);
    ASSERT_TRUE(music_->auSource);
  }
  void TearDown() override {
    MUSICMANAGER::isOnMusic = true;
    AUDIOMANAGER::isOnAudio = true;
  }

  void Step() { world_.Step(dt_); }
  // Runs `count` frames and returns what the song source looked like after each.
  std::vector<Frame> Run(int count) {
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i) {
      Step();
      AudioSource& s = *music_->auSource;
      frames.push_back({s.volume(), music_->fVolumeShow, s.pitch(), s.isPlaying()});
    }
    return frames;
  }
  // A song playing at full volume after its fade-in.
  void PlayToFullVolume(int id = 1) {
    music_->LoadMusic(id);
    music_->PlayMusic();
    Run(static_cast<int>(std::ceil(1.1 / dt_)));  // the fade-in takes 1 s
    ASSERT_EQ(music_->auSource->volume(), 1.0f);
    ASSERT_TRUE(music_->auSource->isPlaying());
  }

  double dt_ = 0.025;  // 0.1 s is four frames, 0.05 s two
  test::TempDir dir_{"zigbeat-sound"};
  std::unique_ptr<AudioDevice> device_ = MakeSilentAudioDevice();
  AudioClipCache clips_;
  AudioClockSystem clock_;
  World world_{Services{.assets = dir_.path(), .audio = device_.get(), .clips = &clips_}};
  MUSICMANAGER* music_ = nullptr;
};

TEST_F(MusicManagerTest, StartUpIsSilentWithMusicOn) {
  EXPECT_TRUE(MUSICMANAGER::isOnMusic);
  EXPECT_EQ(&music_->auSource->gameObject(), &music_->gameObject());
  EXPECT_EQ(music_->auSource->volume(), 0.0f);
  EXPECT_EQ(music_->fVolumeShow, 0.0f);
  EXPECT_FALSE(music_->auSource->isPlaying());
}

TEST_F(MusicManagerTest, LoadMusicTakesTheSongOfTheLevelAndPlaysNothing) {
  music_->LoadMusic(2);
  ASSERT_FALSE(music_->SongPlay.empty());
  EXPECT_EQ(music_->SongPlay.name(), "Musics/2");
  EXPECT_FALSE(music_->auSource->isPlaying());
  LogCapture log;
  music_->LoadMusic(42);
  EXPECT_TRUE(music_->SongPlay.empty()) << "no such song: the empty clip";
  music_->PlayMusic();
  EXPECT_FALSE(music_->auSource->isPlaying()) << "the empty clip plays no sound";
}

TEST_F(MusicManagerTest, ShowSongStepsTheVolumeUpEveryTenthOfASecondToExactlyOne) {
  music_->LoadMusic(1);
  music_->PlayMusic();
  EXPECT_TRUE(music_->auSource->isPlaying()) << "the song starts at once, silent";
  EXPECT_EQ(music_->auSource->volume(), 0.0f);
  std::vector<Frame> frames = Run(48);
  auto changes = Changes(frames, &Frame::volume, 0.0f);
  ASSERT_EQ(changes.size(), 10u);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE("step " + std::to_string(k + 1));
    EXPECT_EQ(changes[k].first, 4 * (k + 1)) << "one step every 0.1 s";
    EXPECT_NEAR(changes[k].second, 0.1 * (k + 1), 1e-6);
  }
  EXPECT_EQ(frames.back().volume, 1.0f);
  EXPECT_EQ(frames.back().fVolumeShow, 1.0f) << "set exactly after the tenth step";
}

// A player's song is brought to the shipped songs' loudness: its gain scales every volume the
// fades give the source, the fade value itself untouched; the next song loaded plays as given.
TEST_F(MusicManagerTest, ASongsGainScalesTheFadesVolumeUntilTheNextSong) {
  music_->LoadMusic(1, 0.5f);
  music_->PlayMusic();
  const std::vector<Frame> frames = Run(48);
  EXPECT_NEAR(frames[3].volume, 0.05f, 1e-6);
  EXPECT_NEAR(frames[3].fVolumeShow, 0.1f, 1e-6);
  EXPECT_EQ(frames.back().volume, 0.5f);
  EXPECT_EQ(frames.back().fVolumeShow, 1.0f);
  music_->SetVolumeMusic(1);
  EXPECT_EQ(music_->auSource->volume(), 0.5f) << "the settings switch is scaled too";
  music_->LoadMusic(2);
  music_->SetVolumeMusic(1);
  EXPECT_EQ(music_->auSource->volume(), 1.0f);
}

TEST_F(MusicManagerTest, HideSongStepsTheVolumeDownEveryTwentiethOfASecondThenStops) {
  PlayToFullVolume();
  music_->OffSong();
  std::vector<Frame> frames = Run(44);
  auto changes = Changes(frames, &Frame::volume, 1.0f);
  ASSERT_EQ(changes.size(), 20u);
  for (int k = 0; k < 20; ++k) {
    SCOPED_TRACE("step " + std::to_string(k + 1));
    EXPECT_EQ(changes[k].first, 2 * (k + 1)) << "one step every 0.05 s";
    EXPECT_NEAR(changes[k].second, 0.95 - 0.05 * k, 1e-6);
  }
  EXPECT_EQ(changes.back().second, 0.0f);
  EXPECT_EQ(frames.back().fVolumeShow, 0.0f);
  EXPECT_TRUE(frames[38].playing) << "still sounding before the last step";
  EXPECT_FALSE(frames[39].playing) << "stopped with the twentieth step";
  // Stopping ends the song: the next play starts the clip from its beginning.
  music_->PlayMusic();
  ASSERT_TRUE(music_->auSource->PlaybackSeconds().has_value());
  EXPECT_LT(*music_->auSource->PlaybackSeconds(), 0.01);
}

TEST_F(MusicManagerTest, EffSongDieLowersThePitchEachFrameAfterAFifthOfASecond) {
  dt_ = 1.0 / 60;
  PlayToFullVolume();
  music_->SongDie();
  std::vector<Frame> frames = Run(40);
  auto changes = Changes(frames, &Frame::pitch, 1.0f);
  // 0.2 s is 12 frames; then one step per frame-time wait: 0.95 .. 0.05 in frames 13 to 31,
  // and in frame 32 the twentieth step stops the song and puts the pitch back to 1.
  ASSERT_EQ(changes.size(), 20u);
  for (int k = 0; k < 19; ++k) {
    SCOPED_TRACE("step " + std::to_string(k + 1));
    EXPECT_EQ(changes[k].first, 13 + k);
    EXPECT_NEAR(changes[k].second, 0.95 - 0.05 * k, 1e-6);
  }
  EXPECT_EQ(changes[19], (std::pair<int, float>{32, 1.0f}));
  EXPECT_TRUE(frames[30].playing);
  EXPECT_FALSE(frames[31].playing);
  for (const Frame& f : frames) EXPECT_EQ(f.volume, 1.0f) << "the song keeps its volume";
  music_->PlayMusic();
  EXPECT_TRUE(music_->auSource->isPlaying());
  EXPECT_EQ(music_->auSource->pitch(), 1.0f) << "the next song plays at pitch 1";
}

TEST_F(MusicManagerTest, MusicOffMakesPlayMusicAndSongDieNoOpsAndHideSongEndAtOnce) {
  music_->LoadMusic(1);
  MUSICMANAGER::isOnMusic = false;
  music_->PlayMusic();
  music_->SongDie();
  for (const Frame& f : Run(50)) {
    EXPECT_FALSE(f.playing);
    EXPECT_EQ(f.volume, 0.0f);
    EXPECT_EQ(f.fVolumeShow, 0.0f);
    EXPECT_EQ(f.pitch, 1.0f);
  }

  MUSICMANAGER::isOnMusic = true;
  PlayToFullVolume();
  MUSICMANAGER::isOnMusic = false;
  music_->OffSong();
  music_->SongDie();
  for (const Frame& f : Run(50)) {
    EXPECT_TRUE(f.playing);
    EXPECT_EQ(f.volume, 1.0f);
    EXPECT_EQ(f.fVolumeShow, 1.0f);
    EXPECT_EQ(f.pitch, 1.0f);
  }
}

TEST_F(MusicManagerTest, SetVolumeMusicSwitchesTheSourceAtOnceAndLeavesTheFadeValue) {
  PlayToFullVolume();
  music_->SetVolumeMusic(0);
  EXPECT_EQ(music_->auSource->volume(), 0.0f);
  Run(10);
  EXPECT_TRUE(music_->auSource->isPlaying()) << "the song runs on silently";
  EXPECT_EQ(music_->fVolumeShow, 1.0f);
  music_->SetVolumeMusic(1);
  EXPECT_EQ(music_->auSource->volume(), 1.0f);
}

TEST_F(MusicManagerTest, PlayMusicOverAPlayingSongStepsTheFadeValueToTwo) {
  PlayToFullVolume(1);
  music_->LoadMusic(2);
  music_->PlayMusic();
  ASSERT_TRUE(music_->auSource->PlaybackSeconds().has_value());
  EXPECT_LT(*music_->auSource->PlaybackSeconds(), 0.01) << "the new clip starts on top";
  std::vector<Frame> frames = Run(44);
  auto changes = Changes(frames, &Frame::fVolumeShow, 1.0f);
  // 1.1 .. 1.9 seen after their frames; the tenth step reaches 2 and is set back to 1 in
  // the same frame.
  ASSERT_EQ(changes.size(), 10u);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(changes[k].first, 4 * (k + 1));
    EXPECT_NEAR(changes[k].second, 1.1 + 0.1 * k, 1e-5);
  }
  EXPECT_EQ(changes.back(), (std::pair<int, float>{40, 1.0f}));
  for (const Frame& f : frames) EXPECT_EQ(f.volume, 1.0f) << "the source stays at 1";
}

TEST_F(MusicManagerTest, OverlappingFadesBothStepTheSharedValue) {
  PlayToFullVolume();
  music_->OffSong();  // -0.05 every 0.05 s
  Run(2);
  music_->PlayMusic();  // +0.1 every 0.1 s, from 0.95
  std::vector<Frame> frames = Run(44);
  for (const Frame& f : frames) {
    EXPECT_GE(f.volume, 0.0f);
    EXPECT_LE(f.volume, 1.0f);
  }
  // Over 0.9 s the fade-in has added 0.9 and the fade-out taken 0.9 more: both applied.
  EXPECT_NEAR(frames[35].fVolumeShow, 0.95f + 0.9f - 0.9f, 1e-5);
  EXPECT_FALSE(frames.back().playing) << "the fade-out ends with a stop";
}

TEST_F(MusicManagerTest, FadesGoOnAcrossSceneLoads) {
  music_->LoadMusic(1);
  music_->PlayMusic();
  Run(10);
  world_.LoadScene("Other");
  Run(40);
  EXPECT_EQ(world_.activeScene(), "Other");
  EXPECT_EQ(MUSICMANAGER::ins.get(), music_);
  EXPECT_EQ(music_->auSource->volume(), 1.0f);
  EXPECT_TRUE(music_->auSource->isPlaying());
}

// A level's song is let go with the scene that left it: the clip cache keeps only the song
// the player still holds, so songs do not pile up over a run.
TEST_F(MusicManagerTest, ASongNobodyHoldsGoesWithTheSceneAndTheOneLoadedStays) {
  PlayToFullVolume(1);
  music_->LoadMusic(2);
  ASSERT_EQ(clips_.size(), 2u);
  ASSERT_TRUE(world_.LoadSceneNow("Other"));
  EXPECT_EQ(clips_.size(), 1u) << "song 1 is held by no one";
  EXPECT_EQ(LoadAudioClip(world_, "Musics/2").pcm(), music_->SongPlay.pcm());
  music_->PlayMusic();
  Step();
  EXPECT_TRUE(music_->auSource->isPlaying()) << "the song kept still plays";
}

TEST_F(MusicManagerTest, CopyInALaterSceneRemovesItselfAndKeepsTheSwitchAndTheSong) {
  PlayToFullVolume();
  MUSICMANAGER::isOnMusic = false;
  world_.LoadScene("Later");
  Run(3);
  EXPECT_FALSE(MUSICMANAGER::isOnMusic);
  EXPECT_EQ(MUSICMANAGER::ins.get(), music_);
  EXPECT_EQ(world_.Find("MUSICMANAGER copy"), nullptr);
  EXPECT_EQ(music_->fVolumeShow, 1.0f);
  EXPECT_EQ(music_->auSource->volume(), 1.0f);
  EXPECT_TRUE(music_->auSource->isPlaying());
}

TEST_F(MusicManagerTest, SongFadesPitchAndStopLeaveTheEffectSourceAlone) {
  GameObject* effectsObject = world_.CreateObject("AUDIOMANAGER");
  auto* effects = effectsObject->AddComponent<AUDIOMANAGER>();
  effectsObject->AddComponent<AudioSource>();
  effects->clipWin =
      AudioClip::FromSamples("win", kToneRate, 1, test::Sine(880, 8.0, kToneRate, 1, 0.2));
  Step();
  ASSERT_TRUE(effects->aSource);
  PlayToFullVolume();
  effects->ClipWin();
  music_->SongDie();
  Run(40);
  music_->PlayMusic();
  Run(45);
  music_->OffSong();
  Run(44);
  EXPECT_FALSE(music_->auSource->isPlaying());
  EXPECT_TRUE(effects->aSource->isPlaying());
  EXPECT_EQ(effects->aSource->volume(), 1.0f);
  EXPECT_EQ(effects->aSource->pitch(), 1.0f);
}

}  // namespace
}  // namespace zb
