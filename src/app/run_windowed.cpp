#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "app/frame_pacer.h"
#include "app/frame_stepper.h"
#include "app/frame_time_snap.h"
#include "app/run_modes.h"
#include "platform/input/sdl_input.h"
#include "platform/log.h"
#include "platform/startup_marks.h"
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

// At rest the loop still steps the game now and then, for what no wait announces (a
// component that polls in its Update, an ad that has loaded): this often at least.
constexpr std::chrono::milliseconds kLongestRest{100};

// When a loop at rest steps next: when the world's next routine or delayed call comes due,
// at the latest after kLongestRest, and never before the pacer's next frame.
std::chrono::steady_clock::time_point RestUntil(const World& world,
                                                std::chrono::steady_clock::time_point paced) {
  const auto now = std::chrono::steady_clock::now();
  const double dueIn = world.NextDueTime() - world.time().time;
  auto until = now + kLongestRest;
  if (dueIn < std::chrono::duration<double>(kLongestRest).count())
    until = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(std::max(dueIn, 0.0)));
  return std::max(until, paced);
}

}  // namespace

int RunWindowed(GameHost& host, const char* firstScene, bool autoplay, FrameStepper* stepper) {
#ifdef __EMSCRIPTEN__
  return RunBrowser(host, firstScene, autoplay, stepper);
#endif
  FrameStepper plain;
  if (!stepper) stepper = &plain;
  gfx::Renderer& renderer = *host.renderer();
  World& world = host.world();
  SdlInputSource input(renderer);
  AutoPlayer bot(world, &input);
  world.SetInputSource(stepper->Wrap(autoplay ? static_cast<InputSource*>(&bot) : &input));
  if (!world.LoadSceneNow(firstScene)) return 1;
  MarkStartup("first scene built");
  using Clock = std::chrono::steady_clock;
  // With vsync the frames keep to the display's refresh; on a display that reports no
  // refresh rate (Xvfb) they keep to 60 Hz by the clock. --vsync off runs uncapped. Between
  // frames the input is read as it comes, so every press is stamped when it arrives. A frame
  // that changed nothing on screen was not drawn: the game is at rest, and the loop sleeps
  // until an event or the game's next due moment.
  const int refresh = renderer.RefreshRateHz();
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / (refresh > 0 ? refresh : 60)));
  FramePacer pacer(!renderer.vsync() ? FramePacer::Pacing::Uncapped
                   : refresh > 0     ? FramePacer::Pacing::ByRefresh
                                     : FramePacer::Pacing::ByClock,
                   period);
  // Uncapped frames have no period to keep to: they are given as measured.
  FrameTimeSnap snap(renderer.vsync() ? std::chrono::duration<double>(period).count() : 0.0,
                     /*tolerance=*/0.002);
  double dt = 1.0 / 60;
  bool first = true;
  while (!input.QuitRequested()) {
    const Clock::time_point start = Clock::now();
    stepper->Step(host, dt);
    if (first) {
      first = false;
      ReportFirstFrame();
    }
    const Clock::time_point paced =
        pacer.NextFrameStart(start, Clock::now(), renderer.lastPresent());
    if (renderer.stats().presented)
      input.ReadEventsUntil(paced);
    else
      input.WaitForEventUntil(RestUntil(world, paced));
    dt = snap.Next(std::chrono::duration<double>(Clock::now() - start).count());
  }
  world.SetInputSource(nullptr);
  return 0;
}

}  // namespace zb
