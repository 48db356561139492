#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/frame_stepper.h"
#include "app/run_modes.h"
#include "platform/log.h"
#include "platform/render/sdl_input.h"
#include "play/auto_player.h"

namespace zb {
namespace {

// With ZIGBEAT_FIRST_FRAME_REPORT set, one line tells when the first frame was presented,
// on the steady clock (CLOCK_MONOTONIC: a launcher compares it with its own start time,
// see scripts/startup_time).
void ReportFirstFrame() {
  const char* wanted = std::getenv("ZIGBEAT_FIRST_FRAME_REPORT");
  if (!wanted || !*wanted) return;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  LogInfo("first frame presented at steady clock " + std::to_string(ns) + " ns");
}

}  // namespace

int RunWindowed(GameHost& host, const char* firstScene, bool autoplay, FrameStepper* stepper) {
  FrameStepper plain;
  if (!stepper) stepper = &plain;
  gfx::Renderer& renderer = *host.renderer();
  World& world = host.world();
  SdlInputSource input(renderer);
  AutoPlayer bot(world, &input);
  world.SetInputSource(stepper->Wrap(autoplay ? static_cast<InputSource*>(&bot) : &input));
  if (!world.LoadSceneNow(firstScene)) return 1;
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  double dt = 1.0 / 60;
  // With vsync each present waits for the display. Where a driver ignores vsync (or there
  // is no display refresh, as under Xvfb) the loop is held to the refresh rate instead of
  // spinning; --vsync off runs uncapped.
  int refresh = renderer.RefreshRateHz();
  const double minFrame = renderer.vsync() ? 1.0 / (refresh > 0 ? refresh : 60) : 0;
  bool first = true;
  while (!input.QuitRequested()) {
    stepper->Step(host, dt);
    if (first) {
      first = false;
      ReportFirstFrame();
    }
    auto now = Clock::now();
    dt = std::chrono::duration<double>(now - last).count();
    if (dt < minFrame * 0.5) {
      std::this_thread::sleep_for(std::chrono::duration<double>(minFrame - dt));
      now = Clock::now();
      dt = std::chrono::duration<double>(now - last).count();
    }
    last = now;
  }
  world.SetInputSource(nullptr);
  return 0;
}

}  // namespace zb
