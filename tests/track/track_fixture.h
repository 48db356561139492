#pragma once
// A world with the real authoring scene on a temporary assets folder: the piece templates
// copied from assets/templates, a levels.json written by the test and a short silent song.
// Nothing is written into the real assets.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/data_room.h"
#include "data/get_data_on_game.h"
#include "data/scene_names.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/templates.h"
#include "platform/text_mesh.h"
#include "platform/world.h"
#include "temp_dir.h"
#include "track/batch_authoring.h"
#include "track/map_manager.h"
#include "track/play_create.h"
#include "track/track_room.h"

namespace zb::track_test {

struct Level {
  int id;
  float speed;
  std::string strLine;
};

// Presses the keys asked for, in the next frame only.
class NextFrameInput : public InputSource {
 public:
  bool tap = false, z = false, e = false;
  void Sample(int64_t, double, Input& input) override {
    if (held_) input.PointerUp({0, 0});
    held_ = tap;
    input.ReleaseKey(Key::Z);
    input.ReleaseKey(Key::E);
    if (tap) input.PointerDown({0, 0});
    if (z) input.PressKey(Key::Z);
    if (e) input.PressKey(Key::E);
    tap = z = e = false;
  }

 private:
  bool held_ = false;
};

// A mono 16-bit WAV of silence.
inline void WriteSilentWav(const std::filesystem::path& file, double seconds) {
  const uint32_t rate = 8000;
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t dataBytes = frames * 2;
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  std::vector<char> zeros(dataBytes, 0);
  out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

inline std::string LevelsJson(const std::vector<Level>& levels) {
  nlohmann::json root;
  root["Level"] = nlohmann::json::array();
  for (const Level& l : levels) {
    // Split the string over the five line keys, as level files do.
    size_t part = (l.strLine.size() + 4) / 5;
    nlohmann::json j = {{"id", l.id},
                        {"name", "Level " + std::to_string(l.id)},
                        {"speed", l.speed},
                        {"type", 0},
                        {"price", 0}};
    for (int i = 0; i < 5; ++i) {
      size_t from = std::min(l.strLine.size(), part * static_cast<size_t>(i));
      j["line_" + std::to_string(i + 1)] = l.strLine.substr(from, part);
    }
    root["Level"].push_back(j);
  }
  return root.dump(1);
}

class TrackWorld {
 public:
  // `system` (physics, say) joins the world before any scene; it must outlive the world.
  explicit TrackWorld(const std::vector<Level>& levels, double songSeconds = 3,
                      FrameSystem* system = nullptr) {
    std::filesystem::create_directories(assets_ / "templates");
    std::filesystem::create_directories(assets_ / "Musics");
    for (auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(ZIGBEAT_TEST_ASSETS) / "templates"))
      if (entry.path().extension() == ".json")
        std::filesystem::copy_file(entry.path(), assets_ / "templates" / entry.path().filename());
    std::ofstream(assets_ / "levels.json") << LevelsJson(levels);
    for (const Level& l : levels)
      WriteSilentWav(assets_ / "Musics" / (std::to_string(l.id) + ".wav"), songSeconds);

    ResetDataRoomStatics();
    library_ = std::make_unique<TemplateLibrary>(assets_);
    audio_ = MakeSilentAudioDevice();
    Services s;
    s.assets = assets_;
    s.templates = library_.get();
    s.audio = audio_.get();
    s.clips = &clips_;
    world_ = std::make_unique<World>(s);
    world_->AddSystem(&clock_);
    if (system) world_->AddSystem(system);
    world_->SetInputSource(&input_);
    RegisterSoundComponents();
    RegisterTrackRoom(*world_);
  }

  // Loads the authoring scene for a level and runs its first frame (the set-up).
  PlayCreate& Open(int levelId) {
    RunParameters run = world_->run();
    run.chosenLevel = levelId;
    world_->SetRun(run);
    world_->LoadSceneNow(kAuthoringScene);
    builder_ = world_->Find("PlayCreate")->GetComponent<PlayCreate>();
    Step();
    return *builder_;
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world_->Step(kDt);
  }
  void Tap() { Press(true, false, false); }
  void Press(bool tap, bool z, bool e) {
    input_.tap = tap;
    input_.z = z;
    input_.e = e;
    Step();
  }
  // Taps the whole level string, `gap` frames apart, then presses E one gap later.
  void TapAll(int gap = 30, bool finish = true) {
    size_t n = builder_->strLine.size();
    for (size_t i = 0; i < n; ++i) {
      Tap();
      Step(gap - 1);
    }
    if (finish) Press(false, false, true);
  }

  World& world() { return *world_; }
  PlayCreate& builder() { return *builder_; }
  GameObject& map() { return *builder_->MAP; }
  GameObject& conner() { return *builder_->Conner; }
  GameObject& line() { return *builder_->Line; }
  MapManager& manager() { return *builder_->MAP->GetComponent<MapManager>(); }
  TemplateLibrary& library() { return *library_; }
  const std::filesystem::path& assets() const { return assets_; }

  static constexpr double kDt = 1.0 / 60;

 private:
  // Declared first, so it goes last: after the world and everything that reads it.
  test::TempDir folder_{"zigbeat-track"};
  const std::filesystem::path assets_ = folder_.path();
  std::unique_ptr<TemplateLibrary> library_;
  std::unique_ptr<AudioDevice> audio_;
  AudioClipCache clips_;
  AudioClockSystem clock_;
  NextFrameInput input_;
  std::unique_ptr<World> world_;
  PlayCreate* builder_ = nullptr;
};

// "0" followed by a zig-zag of n - 1 corners (left, right, left, ...).
inline std::string ZigZag(int n) {
  std::string s = "0";
  for (int i = 1; i < n; ++i) s += (i % 2) ? '1' : '2';
  return s;
}

inline std::string LabelText(GameObject* node) {
  GameObject* label = node ? node->GetChild(0) : nullptr;
  TextMesh* text = label ? label->GetComponent<TextMesh>() : nullptr;
  return text ? text->text : std::string("<none>");
}

}  // namespace zb::track_test
