#pragma once
// The size a window really has on the screen. SDL takes a full-screen request as done and
// reports the desktop's size at once; with no window manager, or one that refuses, the X
// window keeps its old size, and a frame laid out for the desktop is drawn clipped into it.
#include <optional>

struct SDL_Window;

namespace zb::gfx {

struct WindowPixels {
  int width = 0;
  int height = 0;
  bool operator==(const WindowPixels&) const = default;
};

// The window's size as the X server has it (Xlib looked up at run time, as the X error
// handler does); empty off X or when it cannot be read, where SDL's own size is the truth.
std::optional<WindowPixels> RealWindowSize(SDL_Window* window);

}  // namespace zb::gfx
