#pragma once
// The window system's settings for this game, made before a window opens (internal to the
// render backend and to the host that calls it first).

#include <optional>
#include <string>

namespace zb::gfx {

// Why no window can open, said before anything starts: neither DISPLAY nor WAYLAND_DISPLAY
// names a display (and no SDL_VIDEODRIVER names a driver on purpose). Empty when one does.
std::optional<std::string> NoDisplayReason();

// Call first, before any other thread starts: it sets environment variables. The game
// takes no typed text, so X's table of compose sequences (thousands of lines, read and
// parsed when SDL opens its input method, about a tenth of start-up) is left unread unless
// the user names one (XCOMPOSEFILE); and where no D-Bus session bus can be found, none is
// launched for the game (DBUS_SESSION_BUS_ADDRESS).
void PrepareWindowSystem();

}  // namespace zb::gfx
