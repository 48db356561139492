/*
 * Drives the menu headless: a world is built around the fixture's own store, audio device, links
 * and input script, then stepped at a fixed frame time. Tests go through SetUp, then Boot for the
 * managers and levels, then OpenMenu for the scene that uses them. Taps and keys are queued in the
 * script for coming frames and act only as the world steps. Clips played as one-shots leave their
 * names in one list on the audio device, which tests read and empty between actions.
 */
#include "menu_fixture.h"

#include "ads/ads_manager.h"
#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/get_data_on_game.h"
#include "data/scene_names.h"
#include "linked_room_statics.h"
#include "menu/menu_game_manager.h"
#include "menu/menu_room.h"
#include "platform/game_object.h"
#include "platform/platform_room.h"
#include "platform/sound/audio_source.h"
#include "platform/store/progress_store.h"

namespace zb {
namespace {

// Keeps a reference to the device's list, so the device must outlive each channel it creates.
class RecordingChannel final : public AudioChannel {
 public:
  explicit RecordingChannel(std::vector<std::string>& log) : log_(log) {}
  void PlayOneShot(const AudioClip& clip, float) override {
    // An empty clip leaves no entry, so a sound with no samples counts as not heard.
    if (!clip.empty()) log_.push_back(clip.name());
  }
  void Stop() override {}
  bool IsPlaying() const override { return false; }
  std::optional<double> PlaybackSeconds() const override { return std::nullopt; }

 protected:
  void ApplyVolume(float) override {}
  void ApplyPitch(float) override {}

 private:
  std::vector<std::string>& log_;
};

// Eighty samples at 8000 a second make 10 ms of sound, enough for the clip not to be empty and so
// to be recorded.
AudioClip Named(const char* name) {
  return AudioClip::FromSamples(name, 8000, 1, std::vector<int16_t>(80, 1000));
}

}  // namespace

std::unique_ptr<AudioChannel> RecordingAudioDevice::CreateChannel() {
  return std::make_unique<RecordingChannel>(played);
}

const std::string MenuFixture::kFourLevels = R"({"Level": [
  {"id": 1, "name": "One", "speed": 450, "type": 0, "price": 0, "line_1": "0121"},
  {"id": 2, "name": "Two", "speed": 450, "type": 2, "price": 100, "line_1": "0121"},
  {"id": 3, "name": "Three", "speed": 450, "type": 1, "price": 0, "line_1": "0121"},
  {"id": 4, "name": "Four", "speed": 450, "type": 0, "price": 0, "line_1": "0121"}]})";

void MenuFixture::SetUp() {
  RegisterPlatformComponents();
  Services services;
  services.store = &store_;
  services.audio = &audio_;
  services.links = &links_;
  world_ = std::make_unique<World>(services);
  world_->SetInputSource(&script_);
  RegisterMenuRoom(*world_);
  world_->RegisterScene("TestBoot", [](World& w) {
    World::AwakeBatch batch(w);
    w.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
    w.CreateObject("GAMEMANAGER")->AddComponent<GAMEMANAGER>();
    GameObject* audioObject = w.CreateObject("AUDIOMANAGER");
    auto* audio = audioObject->AddComponent<AUDIOMANAGER>();
    audioObject->AddComponent<AudioSource>();
    audio->clipClick = Named("click");
    audio->clipBuySong = Named("buy");
    audio->clipPlay = Named("play");
    w.CreateObject("ADSMANAGER")->AddComponent<ADSMANAGER>();
    GameObject* music = w.CreateObject("MUSICMANAGER");
    music->AddComponent<MUSICMANAGER>();
    music->AddComponent<AudioSource>();
  });
  // An empty scene lets the menu switch to gameplay without building it.
  world_->RegisterScene(kGameplayScene, [](World&) {});
}

void MenuFixture::TearDown() {
  world_.reset();
}

// Imitates a restart: the world and the statics go, but store_ is left alone, so saved values
// carry over. Pointers into the old world are dead afterwards, and Boot must run again.
void MenuFixture::StartAgain() {
  TearDown();
  test::ResetLinkedRoomStatics();
  SetUp();
}

void MenuFixture::Boot(const std::string& levelsJson) {
  ASSERT_TRUE(world_->LoadSceneNow("TestBoot"));
  Step();
  GetDataOnGame::getJsonDataLevel(TextAsset{"levels", levelsJson, {}, {}});
}

MENUGAMEMANAGER& MenuFixture::OpenMenu() {
  EXPECT_TRUE(world_->LoadSceneNow(kMenuScene));
  Step();
  EXPECT_TRUE(MENUGAMEMANAGER::ins);
  return *MENUGAMEMANAGER::ins;
}

void MenuFixture::Step(int frames) {
  for (int i = 0; i < frames; ++i) world_->Step(kMenuFrame);
}

void MenuFixture::Tap(float x, float y) {
  // At frame 10 the press lands on 11 and the release on 12; the third step runs one more frame
  // after it.
  const int64_t next = world_->time().frameCount + 1;
  using A = ScriptedInput::Action;
  script_.Add({next, {}, A::PointerDown, Key::Space, {x, y}});
  script_.Add({next + 1, {}, A::PointerUp, Key::Space, {x, y}});
  Step(3);
}

void MenuFixture::PressKey(Key k) {
  script_.KeyAtFrame(world_->time().frameCount + 1, k);
  Step(2);
}

std::vector<std::string> MenuFixture::Heard() {
  // Swapping empties the device's list, so calling this before an action discards earlier sounds.
  std::vector<std::string> heard;
  heard.swap(audio_.played);
  return heard;
}

GameObject& MenuFixture::Find(const char* name) {
  GameObject* o = world_->Find(name);
  EXPECT_NE(o, nullptr) << name;
  return *o;
}

int MenuFixture::Stored(const std::string& key) {
  return DATAMANAGER::getData(key);
}

void MenuFixture::Store(const std::string& key, int value) {
  DATAMANAGER::setData(key, value);
}

}  // namespace zb
