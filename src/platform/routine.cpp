/*
 * Turns each wait into two conditions in the routine's promise, an earliest frame and a wake time.
 * The clock is read through the promise's world, which must be set before the first co_await.
 */
#include "platform/routine.h"

#include <cstdio>
#include <exception>

#include "platform/world.h"

namespace zb {

void Routine::promise_type::unhandled_exception() noexcept {
  // The game uses no exceptions; one escaping a routine is a bug worth stopping at.
  std::fputs("zigbeat: error: exception escaped a routine\n", stderr);
  std::terminate();
}

namespace {
void SuspendFor(Routine::Handle h, double seconds) {
  auto& p = h.promise();
  const FrameTime& t = p.world->time();
  // The next frame at the earliest, so even a wait of zero seconds cannot end in this one.
  p.minFrame = t.frameCount + 1;
  p.wakeTime = t.time + seconds;
}
}  // namespace

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
  SuspendFor(h, seconds);
}

void WaitFrameTime::await_suspend(Routine::Handle h) const noexcept {
  SuspendFor(h, h.promise().world->time().deltaTime);
}

void WaitUntil::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.minFrame = p.world->time().frameCount + 1;
  p.wakeTime = time;
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
  SuspendFor(h, 0);
}

}  // namespace zb
