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
#include "data/scene_names.h"
#include "platform/links/link_opener.h"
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

// The silent device, writing down the name of every clip started on it (the effects).
class HearingAudioDevice final : public AudioDevice {
 public:
  HearingAudioDevice() : silent_(MakeSilentAudioDevice()) {}
  AudioDeviceKind kind() const override { return silent_->kind(); }
  std::unique_ptr<AudioChannel> CreateChannel() override {
    return std::make_unique<Channel>(silent_->CreateChannel(), played);
  }
  void Advance(double seconds) override { silent_->Advance(seconds); }
  std::optional<double> OutputLatencySeconds() const override {
    return silent_->OutputLatencySeconds();
  }
  std::vector<std::string> played;

 private:
  class Channel final : public AudioChannel {
   public:
    Channel(std::unique_ptr<AudioChannel> inner, std::vector<std::string>& log)
        : inner_(std::move(inner)), log_(log) {}
    void PlayOneShot(const AudioClip& clip, float scale) override {
      if (!clip.empty()) log_.push_back(clip.name());
      inner_->PlayOneShot(clip, scale);
    }
    void PlayOneShotFrom(const AudioClip& clip, double start, float scale) override {
      if (!clip.empty()) log_.push_back(clip.name());
      inner_->PlayOneShotFrom(clip, start, scale);
    }
    void Stop() override { inner_->Stop(); }
    void Pause() override { inner_->Pause(); }
    void Resume(double shift) override { inner_->Resume(shift); }
    bool paused() const override { return inner_->paused(); }
    bool IsPlaying() const override { return inner_->IsPlaying(); }
    std::optional<double> PlaybackSeconds() const override { return inner_->PlaybackSeconds(); }

   protected:
    void ApplyVolume(float v) override { inner_->SetVolume(v); }
    void ApplyPitch(float p) override { inner_->SetPitch(p); }

   private:
    std::unique_ptr<AudioChannel> inner_;
    std::vector<std::string>& log_;
  };
  std::unique_ptr<AudioDevice> silent_;
};

// The bot, stopped after `limit` taps (or never), or nothing at all; and one-shot keys,
// pointer presses and a lost focus for the next frame, as a player gives them.
class TestInput : public InputSource {
 public:
  explicit TestInput(World& world) : bot_(world, nullptr) {}
  bool autoplay = false;
  int limit = 1 << 30;
  bool tapNext = false;  // one Space press in the next frame
  // Called before each sample: a test's own tap rule (true: press Space).
  std::function<bool()> rule;
  // Pressed in the next frame only, at its start.
  std::vector<Key> keysNext;
  bool loseFocusNext = false;
  std::optional<Vec2> pointerDownNext, pointerUpNext;  // design units
  // The moments of the bot's taps, in game time.
  std::vector<double> botTapTimes;
  // Space presses at these game times (rising), each in the frame whose span holds it.
  std::vector<double> tapTimes;

  void Sample(int64_t frame, double time, Input& input) override {
    input.ReleaseKey(Key::Space);
    for (Key k : held_) input.ReleaseKey(k);
    held_.clear();
    if (autoplay && bot_.taps() < limit) {
      const int before = bot_.taps();
      bot_.Sample(frame, time, input);
      if (bot_.taps() > before) botTapTimes.push_back(input.presses().back().timestamp);
    }
    const bool ruled = rule && rule();  // a rule may add to tapTimes for this frame
    for (; nextTap_ < tapTimes.size() && tapTimes[nextTap_] <= time; ++nextTap_)
      input.PressKey(Key::Space, tapTimes[nextTap_]);
    if (tapNext || ruled) input.PressKey(Key::Space);
    tapNext = false;
    for (Key k : keysNext) input.PressKey(k);
    held_.swap(keysNext);
    if (loseFocusNext) input.LoseFocus();
    loseFocusNext = false;
    if (pointerDownNext) input.PointerDown(*pointerDownNext);
    if (pointerUpNext) input.PointerUp(*pointerUpNext);
    pointerDownNext.reset();
    pointerUpNext.reset();
  }
  int botTaps() const { return bot_.taps(); }

 private:
  AutoPlayer bot_;
  std::vector<Key> held_;
  size_t nextTap_ = 0;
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
    Services s;
    s.assets = authoring_.assets();
    s.templates = library_.get();
    s.audio = &audio_;
    s.clips = &clips_;
    s.store = &store_;
    s.links = &links_;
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
      audio->AddComponent<AUDIOMANAGER>()->clipClick =
          AudioClip::FromSamples("click", 8000, 1, std::vector<int16_t>(80, 1000));
      audio->AddComponent<AudioSource>();
      w.CreateObject("ADSMANAGER")->AddComponent<ADSMANAGER>();
      GameObject* music = w.CreateObject("MUSICMANAGER");
      music->AddComponent<MUSICMANAGER>();
      music->AddComponent<AudioSource>();
    });
    // The menu, as far as the play scene's way home needs one.
    world_->RegisterScene(kMenuScene, [](World&) {});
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
    ASSERT_TRUE(RunUntil([] { return PlayState::ins && PlayState::ins->isStartGame; }, 200));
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

  // A key pressed in the next frame, which runs.
  void PressKey(Key k) {
    input_->keysNext.push_back(k);
    Step();
  }
  // A click as a player makes it: the primary pointer pressed on the screen object `name`
  // (a button under the play scene's screen layer, where world units are design units) in
  // one frame and released there in the next.
  void Click(const char* name) {
    GameObject* o = world_->Find(name);
    ASSERT_NE(o, nullptr) << name;
    const Vec2 at{o->position().x, o->position().y};
    input_->pointerDownNext = at;
    Step();
    input_->pointerUpNext = at;
    Step();
  }
  // The effects heard since the last call ("click").
  std::vector<std::string> Heard() {
    std::vector<std::string> heard;
    heard.swap(audio_.played);
    return heard;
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
  // The game of the play scene on show.
  static PlayState& game() { return *PlayState::ins.get(); }
  World& world() { return *world_; }
  TestInput& input() { return *input_; }
  MemoryStore& store() { return store_; }
  int32_t Stored(const std::string& key) { return store_.GetInt(key); }
  // The store links opened so far.
  const std::vector<std::string>& LinksOpened() const { return links_.Opened(); }

 private:
  std::vector<Level> levels_;
  track_test::TrackWorld authoring_;
  std::unique_ptr<TemplateLibrary> library_;
  HearingAudioDevice audio_;
  AudioClipCache clips_;
  LinkOpener links_{false, [](const std::vector<std::string>&) { return true; }};
  AudioClockSystem clock_;
  PhysicsSystem physics_;
  MemoryStore store_;
  std::unique_ptr<gfx::Renderer> renderer_;
  std::optional<RenderSystem> renderSystem_;
  std::unique_ptr<TestInput> input_;
  std::unique_ptr<World> world_;
};

}  // namespace zb::play_test
