// The browser's frame loop: one frame per animation frame of the page. The loop waits for
// the browser inside itself (an asynchronous wait the build's Asyncify pass resumes), so
// the run modes above it stay as they are on the desktop.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app/frame_stepper.h"
#include "app/frame_time_snap.h"
#include "app/run_modes.h"
#include "platform/input/sdl_input.h"
#include "platform/render/renderer.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "platform/ui.h"
#include "platform/web/web_audio_ahead.h"
#include "play/auto_player.h"
#include "play/player_controller.h"

namespace zb {
namespace {

// clang-format off
// Hands the page back to the browser until its next animation frame, or until the page
// wakes it sooner (Module.zbWakeFrame: a hidden page gets no animation frames, but must run
// the one that pauses the game).
EM_ASYNC_JS(void, WaitForAnimationFrame, (), {
  await new Promise(function(resolve) {
    var woken = false;
    var wake = function() {
      if (woken) return;
      woken = true;
      Module.zbWakeFrame = null;
      resolve();
    };
    Module.zbWakeFrame = wake;
    requestAnimationFrame(wake);
  });
});

// Whether the page was hidden since the last call (web/shell.html sets it).
EM_JS(int, TakePageHidden, (), {
  var hidden = Module.zbPageHidden ? 1 : 0;
  Module.zbPageHidden = false;
  return hidden;
});

// Whether another tab has taken the game (web/shell.html): the frame pauses the game as a
// lost focus does, and the loop stops after it.
EM_JS(int, GameTakenAway, (), { return Module.zbTakenAway ? 1 : 0; });

// Tells the page that the game has stopped here: it saves the store and hands it over.
EM_JS(void, GameStopped, (), {
  if (Module.zbGameStopped) Module.zbGameStopped();
});

// Waits for good: the page's PLAY HERE reloads it.
EM_ASYNC_JS(void, WaitForReload, (), { await new Promise(function() {}); });

// The page's work after each frame, told how long the frame's step took and, of that, its
// present (0 when nothing was drawn): the page's benchmarks collect them (web/shell.html).
EM_JS(void, AfterFrame, (double stepMs, double presentMs), {
  if (Module.zbAfterFrame) Module.zbAfterFrame(stepMs, presentMs);
});

// clang-format on
// The host the page's probe reads; set while the loop runs.
GameHost* probedHost = nullptr;

// A page the player hid, or whose game another tab took, pauses the game as a window that
// lost its focus does: the frame after it reads as a lost focus.
class HiddenPagePauses : public InputSource {
 public:
  explicit HiddenPagePauses(InputSource& inner) : inner_(inner) {}
  void Sample(int64_t frame, double time, Input& input) override {
    inner_.Sample(frame, time, input);
    if (TakePageHidden() || GameTakenAway()) input.LoseFocus();
  }
  bool QuitRequested() const override { return inner_.QuitRequested(); }

 private:
  InputSource& inner_;
};

}  // namespace

// What the page shows, for the page's tests: the scene, and the texts and pictures of its
// live drawables, the ad card over them, and where the pointer is in design units, as one
// JSON object {"scene", "texts", "pictures", "ad": null or {"closable"}, "pointer": [x, y],
// "ballPaused": the ball of a level in play is paused,
// "buttons": [{"name", "handler", "at": [x, y], "size": [w, h], "scale"}],
// "textSizes": [{"text", "size", "scale"}], "stretch": {"longestStepMs", "totalMs"}}: each live button's hit area and each shown
// text's letter size, in design units as drawn, and the scale they are drawn at; what
// stretching a practice's song has cost the frames.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zb_page_probe() {
  static std::string out;
  nlohmann::json shown = {{"scene", ""},
                          {"texts", nlohmann::json::array()},
                          {"pictures", nlohmann::json::array()},
                          {"ad", nullptr},
                          {"pointer", {0, 0}},
                          {"ballPaused", false},
                          {"buttons", nlohmann::json::array()},
                          {"textSizes", nlohmann::json::array()},
                          {"stretch", {{"longestStepMs", WebAudioStretchCost().longestStepMs},
                                       {"totalMs", WebAudioStretchCost().totalMs}}}};
  if (probedHost) {
    const World& world = probedHost->world();
    shown["scene"] = world.activeScene();
    if (const PlayerController* ball = PlayerController::ins.get())
      shown["ballPaused"] = ball->isPaused();
    const Vec2 pointer = world.input().pointerPosition();
    shown["pointer"] = {pointer.x, pointer.y};
    if (auto ad = probedHost->adNetwork().Shown()) shown["ad"] = {{"closable", ad->closeEnabled}};
    world.ForEachLive([&](const Component& c) {
      const GameObject& o = c.gameObject();
      if (const auto* text = dynamic_cast<const TextMesh*>(&c)) {
        shown["texts"].push_back(text->text);
        if (!text->text.empty())
          shown["textSizes"].push_back({{"text", text->text},
                                        {"size", text->fontSize * std::fabs(o.lossyScale().y)},
                                        {"scale", std::fabs(o.lossyScale().y)}});
      }
      if (const auto* button = dynamic_cast<const Button*>(&c)) {
        // The hit rectangle's sides through the object's scale and rotation.
        const Vec3 centre = o.TransformPoint({button->offset.x, button->offset.y, 0});
        const Vec3 right =
            o.TransformPoint({button->offset.x + button->size.x / 2, button->offset.y, 0});
        const Vec3 up =
            o.TransformPoint({button->offset.x, button->offset.y + button->size.y / 2, 0});
        const auto side = [&](Vec3 edge) {
          return 2 * std::hypot(edge.x - centre.x, edge.y - centre.y);
        };
        shown["buttons"].push_back({{"name", o.name()},
                                    {"handler", button->handler},
                                    {"at", {centre.x, centre.y}},
                                    {"size", {side(right), side(up)}},
                                    {"scale", std::fabs(o.lossyScale().x)}});
      }
      if (const auto* sprite = dynamic_cast<const Sprite*>(&c))
        shown["pictures"].push_back(sprite->pictureName());
    });
  }
  out = shown.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return out.c_str();
}

int RunBrowser(GameHost& host, const char* firstScene, bool autoplay, FrameStepper* stepper) {
  FrameStepper plain;
  if (!stepper) stepper = &plain;
  World& world = host.world();
  // SDL would hand the page back to the browser inside every present (a zero sleep) and then
  // wait there for the browser's own drawing: the loop below hands it back once a frame, at
  // its end, so the browser draws while the game waits for the next animation frame. (SDL
  // reads its hints from the environment too; this room does not include SDL.)
  setenv("SDL_EMSCRIPTEN_ASYNCIFY", "0", 1);
  RunParameters run = world.run();
  run.tapToStart = true;  // the tap that unlocks the page's sound
  world.SetRun(run);
  SdlInputSource input(*host.renderer());
  AutoPlayer bot(world, &input);
  HiddenPagePauses pageInput(autoplay ? static_cast<InputSource&>(bot) : input);
  world.SetInputSource(stepper->Wrap(&pageInput));
  if (!world.LoadSceneNow(firstScene)) return 1;
  probedHost = &host;
  using Clock = std::chrono::steady_clock;
  // The browser's animation frames jitter around the refresh as a window's do (its clock
  // is coarsened to 0.1 ms besides): a frame within 2 ms of 60 Hz is given as 1/60 s, as the
  // desktop gives a window's frames (run_windowed.cpp), so that the frame-time waits (the
  // boot screen's bar, the fades) resume on the next frame, not every third one a frame
  // late. A display of another rate gets its frames as measured.
  FrameTimeSnap snap(1.0 / 60, /*tolerance=*/0.002);
  double dt = 1.0 / 60;
  while (!input.QuitRequested()) {
    const Clock::time_point start = Clock::now();
    stepper->Step(host, dt);
    const double stepMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const gfx::PresentTiming present = host.renderer()->lastPresent();
    AfterFrame(stepMs, present.returned >= start
                           ? std::chrono::duration<double, std::milli>(present.took).count()
                           : 0.0);
    if (GameTakenAway()) {
      GameStopped();
      WaitForReload();
    }
    WaitForAnimationFrame();
    input.ReadEventsUntil(Clock::now());
    dt = snap.Next(std::chrono::duration<double>(Clock::now() - start).count());
  }
  probedHost = nullptr;
  world.SetInputSource(nullptr);
  return 0;
}

}  // namespace zb
#endif
