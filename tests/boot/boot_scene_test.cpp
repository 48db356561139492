// The boot screen: the start-up routine's bar steps, fade and menu request frame by frame,
// and the "Boot" scene as the game builds it.
#include "boot/boot_scene.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ads/ads_manager.h"
#include "ads/ads_room.h"
#include "audio/audio_manager.h"
#include "audio/audio_room.h"
#include "audio/music_manager.h"
#include "boot/boot_room.h"
#include "boot/load_open_game.h"
#include "data/data_manager.h"
#include "data/data_room.h"
#include "data/game_manager.h"
#include "data/get_data_on_game.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/platform_room.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/sprite.h"
#include "platform/store/memory_store.h"
#include "platform/text_mesh.h"
#include "platform/ui_layer.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr double kFrame = 1.0 / 60;

// The routine with its two ad-manager calls watched: the frames in which they happened.
class WatchedLoadOpenGame : public LoadOpenGame {
 public:
  std::vector<int64_t> interstitialFrames, rewardedVideoFrames;

 protected:
  void RequestInterstitialAtBarStep() override {
    interstitialFrames.push_back(world().time().frameCount);
  }
  void RequestRewardBasedVideoAtBarStep() override {
    rewardedVideoFrames.push_back(world().time().frameCount);
  }
};

// What the test sees after each frame.
struct Seen {
  float clipX;
  bool barActive;
  Color background;
  size_t levels;
};

class BootRoutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameObject* bgObject = world_.CreateObject("BGLoad");
    bg_ = bgObject->AddComponent<Sprite>();
    bg_->SetColor({0.3f, 0.6f, 0.9f, 0.5f});  // anything: the fade sets every colour itself
    GameObject* barObject = world_.CreateObject("LoadBar");
    bar_ = barObject->AddComponent<ClippedSprite>();
    bar_->SetClip({0.5f, 0.5f});  // anything: the routine sets it from the first step
    loader_ = world_.CreateObject("LoadOpenGame")->AddComponent<WatchedLoadOpenGame>();
    loader_->DataLevelTA =
        TextAsset{"levels",
                  R"({"Level": [{"id": 1, "line_1": "0121"}, {"id": 2, "line_1": "0212"}]})",
                  {},
                  {}};
    loader_->BGLoad = bg_;
    loader_->loadBar = bar_;
  }

  // Runs `frames` frames; seen_[f] is the state after frame f (frame 1 starts the routine).
  void Run(int frames) {
    auto look = [this] {
      seen_.push_back({bar_->clipTopRight.x, bar_->gameObject().activeSelf(), bg_->color,
                       GetDataOnGame::listLevels.size()});
    };
    look();  // frame 0: before the first frame
    for (int i = 0; i < frames; ++i) {
      world_.Step(kFrame);
      look();
    }
  }

  World world_;
  Sprite* bg_ = nullptr;
  ClippedSprite* bar_ = nullptr;
  WatchedLoadOpenGame* loader_ = nullptr;
  std::vector<Seen> seen_;
};

// At a steady frame time every frame-time wait lasts one frame: the routine starts in
// frame 1 and waits once, bar step k runs in frame k + 2, fade step j in frame 103 + j.
TEST_F(BootRoutineTest, FillsTheBarOneStepPerWaitAndHidesItAfterTheLastStep) {
  Run(130);
  EXPECT_FLOAT_EQ(seen_[1].clipX, 0.5f) << "the routine waits once before the first step";
  for (int step = 0; step <= 100; ++step) {
    SCOPED_TRACE("bar step " + std::to_string(step));
    EXPECT_FLOAT_EQ(seen_[step + 2].clipX, static_cast<float>(step) / 100.0f);
  }
  EXPECT_EQ(bar_->clipTopRight.y, 1.0f);
  EXPECT_EQ(seen_[102].clipX, 1.0f) << "the last step shows the full bar";
  EXPECT_TRUE(seen_[101].barActive);
  EXPECT_FALSE(seen_[102].barActive) << "hidden in the frame of the last bar step";
}

TEST_F(BootRoutineTest, LoadsTheCatalogueAndAsksForAdsOnceEachAtTheirSteps) {
  Run(130);
  EXPECT_EQ(seen_[11].levels, 0u);
  EXPECT_EQ(seen_[12].levels, 2u) << "catalogue loaded at bar step 10";
  EXPECT_EQ(GetDataOnGame::listLevels.size(), 2u) << "loaded once";
  EXPECT_EQ(loader_->interstitialFrames, std::vector<int64_t>{32}) << "bar step 30";
  EXPECT_EQ(loader_->rewardedVideoFrames, std::vector<int64_t>{52}) << "bar step 50";
}

TEST_F(BootRoutineTest, FadesInTwentyColoursAndAsksForTheMenuInTheFrameOfTheLast) {
  LogCapture log;
  Run(130);
  // Distinct colours in the order they were set, with their frames.
  std::vector<std::pair<int64_t, Color>> colours;
  for (size_t f = 1; f < seen_.size(); ++f)
    if (seen_[f].background != seen_[f - 1].background)
      colours.push_back({static_cast<int64_t>(f), seen_[f].background});
  ASSERT_EQ(colours.size(), 20u);
  for (int k = 0; k < 20; ++k) {
    SCOPED_TRACE("colour " + std::to_string(k));
    EXPECT_EQ(colours[k].first, 103 + k);
    const Color c = colours[k].second;
    EXPECT_NEAR(c.r, 1.0 - 0.05 * k, 1e-6);
    EXPECT_EQ(c.g, c.r);
    EXPECT_EQ(c.b, c.r);
    EXPECT_EQ(c.a, 1.0f);
  }
  EXPECT_EQ(colours.front().second.r, 1.0f);
  EXPECT_GT(colours.back().second.r, 0.04f) << "never set to black before the menu opens";

  const auto& requests = world_.sceneRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].name, "MenuGame");
  EXPECT_EQ(requests[0].frame, colours.back().first) << "no further wait after the last colour";
  EXPECT_EQ(requests[0].frame, 122) << "121 waits";
  EXPECT_FALSE(requests[0].found);
  EXPECT_TRUE(log.Contains("no scene named \"MenuGame\""));
}

TEST_F(BootRoutineTest, WaitsStretchWithTheFrameTime) {
  // A frame-time wait lasts as long as the frame before it: the first wait, begun in a
  // 0.05 s frame, takes five 0.01 s frames; the other 120 take one each.
  world_.Step(0.05);
  for (int i = 0; i < 130; ++i) world_.Step(0.01);
  ASSERT_EQ(world_.sceneRequests().size(), 1u);
  EXPECT_EQ(world_.sceneRequests()[0].frame, 1 + 5 + 120);
}

// A run that asks for a start tap (the browser's page: its sound unlocks on a gesture)
// holds the screen after the bar with "TAP TO START" until a tap; only a tap starts the
// fade, and the menu follows 20 colours later as without the wait.
TEST_F(BootRoutineTest, AStartTapRunWaitsAfterTheBarForATapAndOnlyATap) {
  struct Case {
    const char* name;
    ScriptedInput::Event press;
    bool starts;
    double frameBeforeThePress = kFrame;  // a long one must not step over the press
  };
  const Case cases[] = {
      {"Space", {200, {}, ScriptedInput::Action::KeyPress, Key::Space, {}}, true},
      {"a touch", {200, {}, ScriptedInput::Action::Tap, Key::Space, {0, 0}}, true},
      {"Z", {200, {}, ScriptedInput::Action::KeyPress, Key::Z, {}}, false},
      {"Space after a long frame",
       {200, {}, ScriptedInput::Action::KeyPress, Key::Space, {}},
       true,
       0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    RunParameters run;
    run.tapToStart = true;
    world.SetRun(run);
    ScriptedInput input;
    input.Add(c.press);
    world.SetInputSource(&input);
    auto* bg = world.CreateObject("BGLoad")->AddComponent<Sprite>();
    auto* bar = world.CreateObject("LoadBar")->AddComponent<ClippedSprite>();
    auto* loader = world.CreateObject("LoadOpenGame")->AddComponent<LoadOpenGame>();
    loader->DataLevelTA = TextAsset{"levels", R"({"Level": []})", {}, {}};
    loader->BGLoad = bg;
    loader->loadBar = bar;
    LogCapture log;
    for (int i = 0; i < 198; ++i) world.Step(kFrame);
    world.Step(c.frameBeforeThePress);
    GameObject* prompt = world.Find(kBootTapToStartObject);
    ASSERT_NE(prompt, nullptr);
    ASSERT_NE(prompt->GetComponent<TextMesh>(), nullptr);
    EXPECT_EQ(prompt->GetComponent<TextMesh>()->text, "TAP TO START");
    EXPECT_TRUE(prompt->activeSelf());
    EXPECT_TRUE(world.sceneRequests().empty()) << "no menu before the tap";
    EXPECT_EQ(bg->color.r, 1.0f) << "not darkened while waiting";
    for (int i = 0; i < 40; ++i) world.Step(kFrame);
    if (c.starts) {
      EXPECT_FALSE(prompt->activeSelf());
      ASSERT_EQ(world.sceneRequests().size(), 1u);
      EXPECT_EQ(world.sceneRequests()[0].frame, 200 + 19)
          << "the first colour in the tap's frame, the menu with the twentieth";
    } else {
      EXPECT_TRUE(prompt->activeSelf());
      EXPECT_TRUE(world.sceneRequests().empty());
    }
  }
}

TEST_F(BootRoutineTest, MissingSpritesAreSkipped) {
  loader_->BGLoad = nullptr;
  loader_->loadBar = nullptr;
  Run(125);
  EXPECT_EQ(world_.sceneRequests().size(), 1u);
  EXPECT_EQ(GetDataOnGame::listLevels.size(), 2u);
}

// The scene as the game registers it: assets from the source tree, a fresh store.
class BootSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformComponents();
    RegisterSoundComponents();
    RegisterAudioRoom(world_);
    RegisterDataRoom(world_);
    RegisterAdsRoom(world_);
    RegisterBootRoom(world_);
  }

  MemoryStore store_;
  std::unique_ptr<AudioDevice> device_ = MakeSilentAudioDevice();
  AudioClipCache clips_;
  World world_{Services{
      .assets = ZIGBEAT_TEST_ASSETS, .store = &store_, .audio = device_.get(), .clips = &clips_}};
};

TEST_F(BootSceneTest, HoldsTheScreenTheLoaderAndTheAppWideManagers) {
  ASSERT_TRUE(world_.LoadSceneNow("boot")) << "scene names ignore case";
  EXPECT_EQ(world_.activeScene(), "Boot");

  GameObject* bgObject = world_.Find(kBootBackgroundObject);
  ASSERT_NE(bgObject, nullptr);
  ASSERT_NE(bgObject->parent(), nullptr);
  EXPECT_NE(bgObject->parent()->GetComponent<UiLayer>(), nullptr);
  auto* bg = bgObject->GetComponent<Sprite>();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->picture, "bg_boot");
  EXPECT_EQ(bg->size, (Vec2{720, 1280}));

  GameObject* barObject = world_.Find(kBootLoadBarObject);
  ASSERT_NE(barObject, nullptr);
  auto* bar = barObject->GetComponent<ClippedSprite>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->picture, "bar_fill");
  EXPECT_EQ(bar->clipTopRight, (Vec2{0, 1}));
  bool hasBack = false;
  for (int i = 0; i < barObject->childCount(); ++i)
    if (auto* s = barObject->GetChild(i)->GetComponent<Sprite>(); s && s->picture == "bar_back")
      hasBack = s->gameObject().position().z > barObject->position().z;  // drawn behind
  EXPECT_TRUE(hasBack);

  bool hasCamera = false;
  for (auto& root : world_.roots()) hasCamera |= root->GetComponent<Camera>() != nullptr;
  EXPECT_TRUE(hasCamera);

  GameObject* loaderObject = world_.Find(kBootLoaderObject);
  ASSERT_NE(loaderObject, nullptr);
  auto* loader = loaderObject->GetComponent<LoadOpenGame>();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->BGLoad.get(), bg);
  EXPECT_EQ(loader->loadBar.get(), bar);
  EXPECT_TRUE(loader->DataLevelTA.readable()) << loader->DataLevelTA.readError;
  EXPECT_EQ(loader->DataLevelTA.name, "levels");

  ASSERT_TRUE(DATAMANAGER::instance);
  ASSERT_TRUE(GAMEMANAGER::ins);
  ASSERT_TRUE(AUDIOMANAGER::ins);
  ASSERT_TRUE(MUSICMANAGER::ins);
  ASSERT_TRUE(ADSMANAGER::instance);
  EXPECT_EQ(ADSMANAGER::instance->Offical_AppID.rfind("ca-app-pub-", 0), 0u)
      << "the ids come from the game's ads settings";
  EXPECT_FALSE(ADSMANAGER::instance->isCodeGame);
  // The song and effect sources are separate sources on the managers' own objects.
  auto* effects = AUDIOMANAGER::ins->gameObject().GetComponent<AudioSource>();
  auto* songs = MUSICMANAGER::ins->gameObject().GetComponent<AudioSource>();
  ASSERT_NE(effects, nullptr);
  ASSERT_NE(songs, nullptr);
  EXPECT_NE(&effects->gameObject(), &songs->gameObject());
}

TEST_F(BootSceneTest, RunsToTheMenuRequestWithDefaultsCatalogueAndManagersInPlace) {
  AUDIOMANAGER::isOnAudio = false;
  MUSICMANAGER::isOnMusic = false;
  LogCapture log;
  ASSERT_TRUE(world_.LoadSceneNow("Boot"));
  for (int i = 0; i < 200; ++i) world_.Step(kFrame);

  ASSERT_EQ(world_.sceneRequests().size(), 1u);
  EXPECT_EQ(world_.sceneRequests()[0].name, "MenuGame");
  EXPECT_EQ(world_.sceneRequests()[0].frame, 122);
  EXPECT_TRUE(log.Contains("no scene named \"MenuGame\""));

  for (const char* key : {"Key Open Game", "Key Lock Level1", "Key Song Playing", "Key Lock Char0",
                          "Key Lock Char1", "Key Char Selected", "Key Mission Lock1"})
    EXPECT_EQ(store_.GetInt(key), 1) << key;
  EXPECT_EQ(DATAMANAGER::lstCharRandom, std::vector<int32_t>{1});
  EXPECT_GE(GetDataOnGame::listLevels.size(), 3u);
  EXPECT_EQ(GetDataOnGame::listLevels[0].id, 1);
  EXPECT_TRUE(AUDIOMANAGER::isOnAudio);
  EXPECT_TRUE(MUSICMANAGER::isOnMusic);
  ASSERT_TRUE(MUSICMANAGER::ins);
  ASSERT_TRUE(MUSICMANAGER::ins->auSource);
  EXPECT_EQ(MUSICMANAGER::ins->auSource->volume(), 0.0f) << "silent until a fade";
  EXPECT_EQ(GAMEMANAGER::countLose, 0);
  EXPECT_EQ(GAMEMANAGER::infoDataLevel, nullptr);
}

TEST_F(BootSceneTest, ManagersSurviveTheNextSceneAndTheScreenGoes) {
  world_.RegisterScene("MenuGame", [](World& w) { w.CreateObject("menu"); });
  ASSERT_TRUE(world_.LoadSceneNow("Boot"));
  for (int i = 0; i < 125; ++i) world_.Step(kFrame);
  EXPECT_EQ(world_.activeScene(), "MenuGame");
  EXPECT_NE(world_.Find("menu"), nullptr);
  EXPECT_EQ(world_.Find(kBootBackgroundObject), nullptr);
  EXPECT_EQ(world_.Find(kBootLoaderObject), nullptr);
  EXPECT_TRUE(DATAMANAGER::instance);
  EXPECT_TRUE(GAMEMANAGER::ins);
  EXPECT_TRUE(AUDIOMANAGER::ins);
  EXPECT_TRUE(MUSICMANAGER::ins);
}

}  // namespace
}  // namespace zb
