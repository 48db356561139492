// The browser's frame loop: one frame per animation frame of the page. The loop waits for
// the browser inside itself (an asynchronous wait the build's Asyncify pass resumes), so
// the run modes above it stay as they are on the desktop.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app/frame_stepper.h"
#include "app/run_modes.h"
#include "platform/input/sdl_input.h"
#include "platform/render/renderer.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "play/auto_player.h"

namespace zb {
namespace {

// clang-format off
// Hands the page back to the browser until its next animation frame.
EM_ASYNC_JS(void, WaitForAnimationFrame, (), {
  await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});

// The page's work after each frame, told how long the frame's step took and, of that, its
// present (0 when nothing was drawn): the page's benchmarks collect them (web/shell.html).
EM_JS(void, AfterFrame, (double stepMs, double presentMs), {
  if (Module.zbAfterFrame) Module.zbAfterFrame(stepMs, presentMs);
});

// clang-format on
// The host the page's probe reads; set while the loop runs.
GameHost* probedHost = nullptr;

}  // namespace

// What the page shows, for the page's tests: the scene, and the texts and pictures of its
// live drawables, the ad card over them, and where the pointer is in design units, as one
// JSON object {"scene", "texts", "pictures", "ad": null or {"closable"}, "pointer": [x, y]}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zb_page_probe() {
  static std::string out;
  nlohmann::json shown = {{"scene", ""},
                          {"texts", nlohmann::json::array()},
                          {"pictures", nlohmann::json::array()},
                          {"ad", nullptr},
                          {"pointer", {0, 0}}};
  if (probedHost) {
    const World& world = probedHost->world();
    shown["scene"] = world.activeScene();
    const Vec2 pointer = world.input().pointerPosition();
    shown["pointer"] = {pointer.x, pointer.y};
    if (auto ad = probedHost->adNetwork().Shown()) shown["ad"] = {{"closable", ad->closeEnabled}};
    world.ForEachLive([&](const Component& c) {
      if (const auto* text = dynamic_cast<const TextMesh*>(&c))
        shown["texts"].push_back(text->text);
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
  world.SetInputSource(stepper->Wrap(autoplay ? static_cast<InputSource*>(&bot) : &input));
  if (!world.LoadSceneNow(firstScene)) return 1;
  probedHost = &host;
  using Clock = std::chrono::steady_clock;
  double dt = 1.0 / 60;
  while (!input.QuitRequested()) {
    const Clock::time_point start = Clock::now();
    stepper->Step(host, dt);
    const double stepMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const gfx::PresentTiming present = host.renderer()->lastPresent();
    AfterFrame(stepMs, present.returned >= start
                           ? std::chrono::duration<double, std::milli>(present.took).count()
                           : 0.0);
    WaitForAnimationFrame();
    input.ReadEventsUntil(Clock::now());
    dt = std::chrono::duration<double>(Clock::now() - start).count();
  }
  probedHost = nullptr;
  world.SetInputSource(nullptr);
  return 0;
}

}  // namespace zb
#endif
