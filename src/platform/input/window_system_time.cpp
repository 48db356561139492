#include "platform/input/window_system_time.h"

#include <SDL.h>
// After SDL.h: on X11 this brings Xlib and its macros (KeyPress, None, Bool, ...), kept out
// of every other file.
#include <SDL_syswm.h>

#include <algorithm>

namespace zb {

std::optional<std::chrono::steady_clock::time_point> MomentOfServerStamp(
    std::uint32_t serverMs, std::chrono::steady_clock::time_point readAt) {
  using std::chrono::milliseconds;
  const auto readMs = std::chrono::duration_cast<milliseconds>(readAt.time_since_epoch()).count();
  // The difference wraps with the server's 32-bit count; a stamp a millisecond ahead is
  // the rounding of two reads of one clock.
  const auto ageMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(readMs) - serverMs);
  if (ageMs < -1 || ageMs > 1000) return std::nullopt;
  const std::chrono::steady_clock::time_point moment{milliseconds(readMs - ageMs) +
                                                     std::chrono::microseconds(500)};
  return std::min(moment, readAt);
}

std::optional<std::uint32_t> ServerStampOfPress(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg) return std::nullopt;
  const SDL_SysWMmsg& message = *event.syswm.msg;
  if (message.subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& x = message.msg.x11.event;
  if (x.type == KeyPress) return static_cast<std::uint32_t>(x.xkey.time);
  if (x.type == ButtonPress) return static_cast<std::uint32_t>(x.xbutton.time);
#else
  (void)event;
#endif
  return std::nullopt;
}

void ReceiveWindowSystemEvents(bool on) {
  SDL_EventState(SDL_SYSWMEVENT, on ? SDL_ENABLE : SDL_IGNORE);
}

}  // namespace zb
