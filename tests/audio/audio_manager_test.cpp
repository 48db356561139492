// The sound-effect manager: each effect plays its own clip when sounds are on, nothing when
// they are off, and a copy in a later scene removes itself without touching the switch.
#include "audio/audio_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/world.h"

namespace zb {
namespace {

AudioClip Beep(const char* name) {
  return AudioClip::FromSamples(name, 8000, 1, std::vector<int16_t>(8000, 2000));  // 1 s
}

class AudioManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.RegisterScene("Boot", [](World& w) {
      GameObject* o = w.CreateObject("AUDIOMANAGER");
      o->AddComponent<AUDIOMANAGER>();
      o->AddComponent<AudioSource>();
    });
    world_.RegisterScene("Later", [](World& w) {
      GameObject* o = w.CreateObject("AUDIOMANAGER copy");
      o->AddComponent<AUDIOMANAGER>();
      o->AddComponent<AudioSource>();
    });
    ASSERT_TRUE(world_.LoadSceneNow("Boot"));
    world_.Step(1.0 / 60);  // start-up
    manager_ = AUDIOMANAGER::ins.get();
    ASSERT_NE(manager_, nullptr);
  }

  std::unique_ptr<AudioDevice> device_ = MakeSilentAudioDevice();
  World world_{Services{.audio = device_.get()}};
  AUDIOMANAGER* manager_ = nullptr;
};

TEST_F(AudioManagerTest, StartUpTakesTheOwnSourceAndTurnsSoundsOn) {
  EXPECT_TRUE(AUDIOMANAGER::isOnAudio);
  ASSERT_TRUE(manager_->aSource);
  EXPECT_EQ(&manager_->aSource->gameObject(), &manager_->gameObject());
}

// Each operation against each clip: only the effect's own clip may sound.
TEST_F(AudioManagerTest, EachEffectPlaysItsOwnClip) {
  struct Effect {
    const char* name;
    AudioClip AUDIOMANAGER::*clip;
  };
  const Effect effects[] = {
      {"ClipClick", &AUDIOMANAGER::clipClick}, {"ClipBuySong", &AUDIOMANAGER::clipBuySong},
      {"ClipPlay", &AUDIOMANAGER::clipPlay},   {"ClipWin", &AUDIOMANAGER::clipWin},
      {"ClipDie", &AUDIOMANAGER::clipDie},     {"ClipEndGame", &AUDIOMANAGER::clipEndGame}};
  for (const Effect& wired : effects) {
    for (const Effect& called : effects) {
      SCOPED_TRACE(std::string(called.name) + " with only the clip of " + wired.name);
      for (const Effect& e : effects) manager_->*e.clip = AudioClip();
      manager_->*wired.clip = Beep(wired.name);
      ASSERT_TRUE(manager_->CallMethod(called.name));  // the effects are bound by name too
      EXPECT_EQ(manager_->aSource->isPlaying(), &wired == &called);
      manager_->aSource->Stop();
    }
  }
}

TEST_F(AudioManagerTest, EffectsCanBeCalledByName) {
  manager_->clipEndGame = Beep("end");
  manager_->Invoke("ClipEndGame", 0);  // as an animation event or a control bound by name
  world_.Step(1.0 / 60);
  EXPECT_TRUE(manager_->aSource->isPlaying());
}

TEST_F(AudioManagerTest, SoundsOffMakesEveryEffectANoOp) {
  manager_->clipClick = manager_->clipBuySong = manager_->clipPlay = manager_->clipWin =
      manager_->clipDie = manager_->clipEndGame = Beep("beep");
  AUDIOMANAGER::isOnAudio = false;
  for (const char* effect :
       {"ClipClick", "ClipBuySong", "ClipPlay", "ClipWin", "ClipDie", "ClipEndGame"})
    manager_->CallMethod(effect);
  EXPECT_FALSE(manager_->aSource->isPlaying());
  AUDIOMANAGER::isOnAudio = true;
  manager_->ClipWin();
  EXPECT_TRUE(manager_->aSource->isPlaying());
}

TEST_F(AudioManagerTest, CopyInALaterSceneRemovesItselfAndKeepsTheSwitch) {
  AUDIOMANAGER::isOnAudio = false;  // the settings switch turned sounds off
  world_.LoadScene("Later");
  world_.Step(1.0 / 60);  // the scene loads; the copy wakes
  world_.Step(1.0 / 60);  // the copy's start step, then its removal
  world_.Step(1.0 / 60);
  EXPECT_FALSE(AUDIOMANAGER::isOnAudio);
  EXPECT_EQ(AUDIOMANAGER::ins.get(), manager_);
  EXPECT_NE(world_.Find("AUDIOMANAGER"), nullptr);
  EXPECT_EQ(world_.Find("AUDIOMANAGER copy"), nullptr);
  AUDIOMANAGER::isOnAudio = true;
}

}  // namespace
}  // namespace zb
