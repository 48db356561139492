#pragma once
// The window system's own time of a press, where it gives one.
//
// An X server stamps every input event with its own clock, in milliseconds, when the event
// comes in: on a local server that clock is this machine's monotonic clock, the one
// std::chrono::steady_clock reads. A press that arrives while the game is busy with a frame
// is read only afterwards, but its server stamp still tells when it happened.
#include <chrono>
#include <cstdint>
#include <optional>

union SDL_Event;

namespace zb {

// The moment of an event stamped `serverMs` (milliseconds on the server's clock, wrapping at
// 2^32) and read at `readAt`: the middle of that millisecond, never after `readAt`. Nothing
// when the stamp is not from the last second on this machine's clock (a remote server, or
// one that counts otherwise).
std::optional<std::chrono::steady_clock::time_point> MomentOfServerStamp(
    std::uint32_t serverMs, std::chrono::steady_clock::time_point readAt);

// For the window system's own event (SDL_SYSWMEVENT) of a key or button press: its server
// stamp. Nothing for every other event, and where the window system is not X11.
std::optional<std::uint32_t> ServerStampOfPress(const SDL_Event& windowSystemEvent);

// Asks SDL to hand over the window system's own events, so that ServerStampOfPress sees them.
void ReceiveWindowSystemEvents(bool on);

}  // namespace zb
