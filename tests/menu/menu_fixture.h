#pragma once
// A small game for the menu's tests: the app-wide managers of the boot screen on an
// in-memory store, a catalogue of four levels (types 0, 2, 1, 0; level 2 costs 100), the
// menu scene as the game builds it, scripted taps and keys, and a record of every sound.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/links/link_opener.h"
#include "platform/sound/audio_device.h"
#include "platform/store/memory_store.h"
#include "platform/world.h"

namespace zb {

class MENUGAMEMANAGER;
class GameObject;

// An audio device that plays nothing and writes down the name of every clip started.
class RecordingAudioDevice final : public AudioDevice {
 public:
  AudioDeviceKind kind() const override { return AudioDeviceKind::Silent; }
  std::unique_ptr<AudioChannel> CreateChannel() override;
  std::vector<std::string> played;
};

inline constexpr double kMenuFrame = 1.0 / 60;

class MenuFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The game closed and started again on the same store: the world goes, the statics are
  // emptied as before a test, and a fresh world is made (Boot() next).
  void StartAgain();

  // The managers wake on the store (a first run unless keys were set before) and the
  // catalogue is read from `levelsJson`.
  void Boot(const std::string& levelsJson = kFourLevels);
  // Loads the menu scene and runs its first frame (the opening routine's first part).
  MENUGAMEMANAGER& OpenMenu();
  void Step(int frames = 1);
  // A press and release at a design point, then a frame to settle.
  void Tap(float x, float y);
  void PressKey(Key k);
  // The clip names started since the last call.
  std::vector<std::string> Heard();

  GameObject& Find(const char* name);
  int Stored(const std::string& key);
  void Store(const std::string& key, int value);

  static const std::string kFourLevels;

  MemoryStore store_;
  RecordingAudioDevice audio_;
  LinkOpener links_{false, [](const std::vector<std::string>&) { return true; }};
  ScriptedInput script_;
  std::unique_ptr<World> world_;
};

}  // namespace zb
