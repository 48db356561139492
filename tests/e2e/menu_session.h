#pragma once
// One app run of the game for whole-game tests: the game's own host on a data folder, the
// boot screen loaded, scripted taps and keys, and a bot that taps every corner of a level
// (or stops tapping after a number of taps: a deliberate miss).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/game_host.h"
#include "app/game_rooms.h"
#include "data/scene_names.h"
#include "menu/info_level.h"
#include "menu/menu_game_manager.h"
#include "menu/menu_scene.h"
#include "platform/ads_sdk/mobile_ads.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "play/auto_player.h"
#include "play/gameplay_manager.h"

namespace zb {

inline constexpr double kSessionFrame = 1.0 / 60;

class Session {
 public:
  // `drawn`: the frames are drawn on an offscreen target (nothing is saved from it).
  // `openFile`: the file the game is opened with ("zigbeat FILE").
  // `assets`: the game's assets folder (a copy that a test may change).
  Session(const std::filesystem::path& dataDir, const std::string& ads, bool drawn = false,
          const std::optional<std::string>& openFile = {},
          const std::filesystem::path& assets = ZIGBEAT_TEST_ASSETS) {
    ResetGameRoomStatics();
    Options o;
    o.headless = true;
    if (drawn) o.screenshot = (dataDir / "unsaved.png").string();
    o.dataDir = dataDir.string();
    o.seed = 7;
    o.ads = ads;
    o.openFile = openFile;
#ifdef ZIGBEAT_GAME
    o.importer = ZIGBEAT_GAME;  // a dropped song is imported by the game's own program
#endif
    host_ = std::make_unique<GameHost>(o, assets);
    input_ = std::make_unique<Input>(world(), script_);
    world().SetInputSource(input_.get());
    world().LoadSceneNow(kBootScene);
  }
  ~Session() {
    host_.reset();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  World& world() {
    return host_->world();
  }
  GameHost& host() {
    return *host_;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) host_->StepFrameOrAd(kSessionFrame);
  }
  // Runs until `done` holds (true) or `limit` frames have passed (false).
  bool RunUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      host_->StepFrameOrAd(kSessionFrame);
    }
    return done();
  }
  // The menu is open, its first-menu interstitial (if one loaded) is closed, and its
  // opening fade and slide are over.
  bool OpenMenu() {
    if (!RunUntil([&] { return MENUGAMEMANAGER::ins.get() != nullptr; }, 60 * 60)) return false;
    Frames(2);
    if (!NoAdShowing()) return false;
    Frames(80);
    return true;
  }
  // Runs frames until no ad covers the game (a shown ad takes the taps meant for the game).
  bool NoAdShowing() {
    return RunUntil([&] { return !host_->adNetwork().IsShowing(); }, 60 * 60);
  }
  // The end screen of the current game is shown.
  bool EndScreenShown() {
    GAMEPLAYMANAGER* game = GAMEPLAYMANAGER::ins.get();
    return game && game->objEndGame && game->objEndGame->activeInHierarchy();
  }
  void Tap(float x, float y) {
    const int64_t next = world().time().frameCount + 1;
    using A = ScriptedInput::Action;
    script_.Add({next, {}, A::PointerDown, Key::Space, {x, y}});
    script_.Add({next + 1, {}, A::PointerUp, Key::Space, {x, y}});
    Frames(4);
  }
  // A file dropped onto the window in the next frame.
  void Drop(const std::string& path) {
    script_.Add(
        {world().time().frameCount + 1, {}, ScriptedInput::Action::Drop, Key::Space, {}, path});
    Frames(1);
  }
  // A key pressed at game time t (seconds), stamped with that time.
  void PressAt(double t, Key k) {
    script_.KeyAtTime(t, k);
  }
  // A key or button by its code, as the window passes it on (platform/input.h, RawCode).
  void PressCode(RawCode code) {
    ScriptedInput::Event e{world().time().frameCount + 1, {}, ScriptedInput::Action::Code};
    e.code = code;
    script_.Add(e);
    Frames(3);
  }
  void Press(Key k) {
    script_.KeyAtFrame(world().time().frameCount + 1, k);
    Frames(3);
  }
  // Taps the centre of a named object of the current scene.
  void TapObject(const char* name) {
    GameObject* o = world().Find(name);
    ASSERT_NE(o, nullptr) << name;
    Tap(o->position().x, o->position().y);
  }
  // A tap (a key) in the next frame, the tap let go in the frame after; runs no frame: the
  // caller steps them, one at a time when it watches what each shows.
  void TapNext(float x, float y) {
    const int64_t next = world().time().frameCount + 1;
    using A = ScriptedInput::Action;
    script_.Add({next, {}, A::PointerDown, Key::Space, {x, y}});
    script_.Add({next + 1, {}, A::PointerUp, Key::Space, {x, y}});
  }
  void PressNext(Key k) {
    script_.KeyAtFrame(world().time().frameCount + 1, k);
  }
  // Runs frames until a rewarded video has loaded (headless, the network's latency counts
  // the frames' seconds).
  bool WaitForVideo() {
    return RunUntil([&] { return host_->adNetwork().RewardedVideo().IsLoaded(); }, 60 * 10);
  }
  // From now on the bot taps `taps` more corners and then no more (-1: every corner).
  void BotTaps(int taps) {
    input_->allowedTotal = taps < 0 ? -1 : input_->bot.taps() + taps;
  }
  // From now on the bot presses this key or button (RawCode) for its taps, as a player's
  // own tap key; 0: Space.
  void BotPressesCode(RawCode code) { input_->bot.pressCode = code; }

  GameObject& Content() {
    return *world().Find(kMenuContentObject);
  }
  InfoLevel& Card(int level) {
    return *Content().GetChild(level)->GetComponent<InfoLevel>();
  }

 private:
  // The script first, then the bot's tap unless it is past its allowance.
  struct Input final : InputSource {
    Input(World& w, ScriptedInput& s) : bot(w, nullptr), script(s) {}
    void Sample(int64_t frame, double time, zb::Input& input) override {
      script.Sample(frame, time, input);
      const zb::Input before = input;
      bot.Sample(frame, time, input);
      if (allowedTotal >= 0 && bot.taps() > allowedTotal) input = before;
    }
    AutoPlayer bot;
    ScriptedInput& script;
    int allowedTotal = -1;
  };

  ScriptedInput script_;
  std::unique_ptr<GameHost> host_;
  std::unique_ptr<Input> input_;
};

}  // namespace zb
