/*
 * Turns SDL's event queue into calls on the game's Input. Sample empties the queue, offers each
 * event to the renderer first and maps what it leaves to key, pointer and wheel calls. Mouse and
 * touch positions go through the renderer into design units, so the renderer must outlive this
 * source. Presses carry their event's time; releases and moves carry none. A quit event only sets
 * a flag, which the caller reads through QuitRequested.
 */
#include "platform/render/sdl_input.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/log.h"

namespace zb {
namespace {

// An unlisted key gives nullopt, which makes both key cases in Sample ignore it.
std::optional<Key> KeyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_z:
      return Key::Z;
    case SDLK_e:
      return Key::E;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_F11:
      return Key::F11;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    default:
      return std::nullopt;
  }
}

// Dividing by 1000.0 keeps the fraction: 1234 ms gives 1.234, where an integer division would give
// 1.
double Seconds(Uint32 ms) {
  return ms / 1000.0;
}

// With ZIGBEAT_PRESS_REPORT set, one line per press tells when it was read from the window
// system, on the steady clock in nanoseconds (CLOCK_MONOTONIC: the press-stamp benchmark
// compares it with the moment it sent the press).
void ReportPress() {
  // Read once, at the first press: changing the variable later has no effect. An empty value
  // counts as unset.
  static const bool wanted = [] {
    const char* v = std::getenv("ZIGBEAT_PRESS_REPORT");
    return v && *v;
  }();
  if (!wanted) return;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  LogInfo("press stamped at steady clock " + std::to_string(ns) + " ns");
}

}  // namespace

SdlInputSource::SdlInputSource(gfx::Renderer& renderer) : renderer_(renderer) {
  // On failure keyboard, mouse and touch still work; the flag keeps the destructor from quitting a
  // subsystem that was never started here.
  gamepadReady_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlInputSource::~SdlInputSource() {
  if (gamepadReady_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlInputSource::Sample(int64_t, double, Input& input) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (renderer_.HandleEvent(e)) continue;  // F11 and other window keys
    switch (e.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_KEYDOWN:
        // SDL sends further key-down events while a key is held; dropping the repeats makes one
        // hold one press.
        if (auto k = KeyOf(e.key.keysym.sym); k && !e.key.repeat) {
          ReportPress();
          input.PressKey(*k, Seconds(e.key.timestamp));
        }
        break;
      case SDL_KEYUP:
        if (auto k = KeyOf(e.key.keysym.sym)) input.ReleaseKey(*k);
        break;
      // Touches also arrive as synthetic mouse events; the finger events speak for them.
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          input.PointerDown(renderer_.WindowToDesign({float(e.button.x), float(e.button.y)}),
                            Seconds(e.button.timestamp));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          input.PointerUp(renderer_.WindowToDesign({float(e.button.x), float(e.button.y)}));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID)
          input.PointerMove(renderer_.WindowToDesign({float(e.motion.x), float(e.motion.y)}));
        break;
      case SDL_MOUSEWHEEL:
        input.AddWheel(static_cast<float>(e.wheel.y));
        break;
      case SDL_FINGERDOWN:
        // SDL gives finger positions as fractions of the window, not pixels, hence TouchToDesign
        // here and WindowToDesign for the mouse.
        input.PointerDown(renderer_.TouchToDesign({e.tfinger.x, e.tfinger.y}),
                          Seconds(e.tfinger.timestamp));
        break;
      case SDL_FINGERMOTION:
        input.PointerMove(renderer_.TouchToDesign({e.tfinger.x, e.tfinger.y}));
        break;
      case SDL_FINGERUP:
        input.PointerUp(renderer_.TouchToDesign({e.tfinger.x, e.tfinger.y}));
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // SDL reports buttons only for a controller that has been opened. In this event `which` is
        // a device index, as the open call expects.
        if (!SDL_GameControllerOpen(e.cdevice.which))
          LogWarning(std::string("cannot open gamepad: ") + SDL_GetError());
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A)
          input.PressKey(Key::Space, Seconds(e.cbutton.timestamp));
        break;
      case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) input.ReleaseKey(Key::Space);
        break;
      default:
        break;
    }
  }
}

}  // namespace zb
