#pragma once
// A play world on a small map laid by batch authoring: the level's map is authored from tap
// times on a temporary assets folder (the track fixture's), then the play scene runs on it
// with the app-wide managers, a memory store, real trigger contacts and a fixed frame time.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../track/track_fixture.h"
#include "ads/ads_manager.h"
#include "ads/ads_room.h"
#include "audio/audio_manager.h"
#include "audio/audio_room.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/store/memory_store.h"
#include "play/auto_player.h"
#include "play/camera_follow.h"
#include "play/gameplay_manager.h"
#include "play/play_room.h"
#include "play/play_scene.h"
#include "play/player_controller.h"

namespace zb::play_test {

using track_test::Level;

// Tap times of a level: one tap every `gap` seconds, the end piece `gap` after the last.
inline std::string EvenTaps(size_t steps, double gap) {
  std::string out;
  char line[48];
  for (size_t i = 0; i < steps; ++i) {
    std::snprintf(line, sizeof line, "%.6f\n", gap * static_cast<double>(i));
    out += line;
  }
  std::snprintf(line, sizeof line, "E %.6f\n", gap * static_cast<double>(steps));
  return out + line;
}

// The bot, stopped after `limit` taps (or never), or nothing at all.
class TestInput : public InputSource {
 public:
  explicit TestInput(World& world) : bot_(world, nullptr) {}
  bool autoplay = false;
  int limit = 1 << 30;
  bool tapNext = false;  // one Space press in the next frame
  // Called before each sample: a test's own tap rule (true: press Space).
  std::function<bool()> rule;
  void Sample(int64_t frame, double time, Input& input) override {
    input.ReleaseKey(Key::Space);
    if (autoplay && bot_.taps() < limit) bot_.Sample(frame, time, input);
    if (tapNext || (rule && rule())) input.PressKey(Key::Space);
    tapNext = false;
  }
  int botTaps() const { return bot_.taps(); }

 private:
  AutoPlayer bot_;
};

class PlayWorld {
 public:
  static constexpr double kDt = 1.0 / 60;

  // Lays level 1 (and any others) from even taps `gap` apart, then opens the play world.
  explicit PlayWorld(std::vector<Level> levels, double gap = 0.5)
      : levels_(levels), authoring_(levels, 30) {
    for (const Level& l : levels) {
      std::filesystem::path taps = authoring_.assets() / ("level" + std::to_string(l.id) + ".taps");
      std::ofstream(taps) << EvenTaps(l.strLine.size(), gap);
      testing::internal::CaptureStdout();
      int code = RunBatchAuthoring(authoring_.world(), l.id, taps.string(), kDt);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(code, 0) << "authoring level " << l.id;
    }
    // The shipped characters, so that the ball wears one.
    std::filesystem::copy(std::filesystem::path(ZIGBEAT_TEST_ASSETS) / "Character",
                          authoring_.assets() / "Character");
    // The authoring run above leaves its managers behind; the catalogue it read stays.
    ResetPlayRoomStatics();
    ResetAdsRoomStatics();
    ResetAudioRoomStatics();
    library_ = std::make_unique<TemplateLibrary>(authoring_.assets());
    audio_ = MakeSilentAudioDevice();
    Services s;
    s.assets = authoring_.assets();
    s.templates = library_.get();
    s.audio = audio_.get();
    s.clips = &clips_;
    s.store = &store_;
    world_ = std::make_unique<World>(s);
    world_->AddSystem(&clock_);
    world_->AddSystem(&physics_);
    input_ = std::make_unique<TestInput>(*world_);
    world_->SetInputSource(input_.get());
    RegisterSoundComponents();
    RegisterAudioRoom(*world_);
    RegisterAdsRoom(*world_);
    RegisterPlayRoom(*world_);
    world_->RegisterScene("TestBoot", [](World& w) {
      w.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
      w.CreateObject("GAMEMANAGER")->AddComponent<GAMEMANAGER>();
      GameObject* audio = w.CreateObject("AUDIOMANAGER");
      audio->AddComponent<AUDIOMANAGER>();
      audio->AddComponent<AudioSource>();
      w.CreateObject("ADSMANAGER")->AddComponent<ADSMANAGER>();
      GameObject* music = w.CreateObject("MUSICMANAGER");
      music->AddComponent<MUSICMANAGER>();
      music->AddComponent<AudioSource>();
    });
    world_->LoadSceneNow("TestBoot");
    Step();
    // As after the menu's first opening.
    ADSMANAGER::isAdsOpenGame = false;
  }
  ~PlayWorld() {
    world_.reset();
    renderSystem_.reset();
  }

  // Opens the play scene of level `id` as a level card does.
  void Open(int id = 1) {
    for (const InfoDataLevel& l : GetDataOnGame::listLevels)
      if (l.id == id) GAMEMANAGER::infoDataLevel = &l;
    world_->LoadSceneNow(kGameplayScene);
  }
  // Runs frames until the game accepts taps.
  void OpenAndLoad(int id = 1) {
    Open(id);
    ASSERT_TRUE(RunUntil([] { return GAMEPLAYMANAGER::isStartGame; }, 200));
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world_->Step(kDt);
  }
  // Steps until `done` holds after a frame; false when `maxFrames` ran first.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 20000) {
    for (int i = 0; i < maxFrames; ++i) {
      Step();
      if (done()) return true;
    }
    return false;
  }
  bool RunToEndScreen(int maxFrames = 20000) {
    return RunUntil([] { return gm() && gm()->endGameShown(); }, maxFrames);
  }

  // An offscreen 720 x 1280 target drawing the real pictures; off until Shot().
  bool EnableOffscreen() {
    gfx::RenderSettings settings;
    settings.assetsDir = ZIGBEAT_TEST_ASSETS;
    renderer_ = gfx::Renderer::OpenOffscreen(settings);
    if (!renderer_) return false;
    renderSystem_.emplace(*renderer_);
    renderSystem_->SetEnabled(false);
    world_->AddSystem(&*renderSystem_);
    return true;
  }
  // Runs one more frame, drawn, and reads it back.
  gfx::Image Shot() {
    renderSystem_->SetEnabled(true);
    Step();
    renderSystem_->SetEnabled(false);
    return renderer_->ReadPixels();
  }

  static GAMEPLAYMANAGER* gm() { return GAMEPLAYMANAGER::ins.get(); }
  static PlayerController& ball() { return *PlayerController::ins.get(); }
  World& world() { return *world_; }
  TestInput& input() { return *input_; }
  MemoryStore& store() { return store_; }
  int32_t Stored(const std::string& key) { return store_.GetInt(key); }

 private:
  std::vector<Level> levels_;
  track_test::TrackWorld authoring_;
  std::unique_ptr<TemplateLibrary> library_;
  std::unique_ptr<AudioDevice> audio_;
  AudioClipCache clips_;
  AudioClockSystem clock_;
  PhysicsSystem physics_;
  MemoryStore store_;
  std::unique_ptr<gfx::Renderer> renderer_;
  std::optional<RenderSystem> renderSystem_;
  std::unique_ptr<TestInput> input_;
  std::unique_ptr<World> world_;
};

}  // namespace zb::play_test
