#include "platform/input/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/input/window_system_time.h"
#include "platform/log.h"

namespace zb {
namespace {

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
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_p:
      return Key::P;
    case SDLK_r:
      return Key::R;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Enter;
    default:
      return std::nullopt;
  }
}

// A gamepad's A taps and its Start pauses, as Space and Escape do; its arrows are the arrows.
std::optional<Key> PadKeyOf(uint8_t button) {
  if (button == SDL_CONTROLLER_BUTTON_A) return Key::Space;
  if (button == SDL_CONTROLLER_BUTTON_START) return Key::Escape;
  switch (button) {  // the pad's arrows are the arrow keys (practice)
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return Key::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return Key::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return Key::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return Key::Right;
    default:
      return std::nullopt;
  }
}

// The platform core names the codes a player binds without SDL (RawCodeName): these are the
// numbers it names them by.
static_assert(SDLK_SCANCODE_MASK == (1 << 30) && SDLK_UP == (SDLK_SCANCODE_MASK | 82) &&
              SDLK_LSHIFT == (SDLK_SCANCODE_MASK | 225) && SDLK_F1 == (SDLK_SCANCODE_MASK | 58));
static_assert(SDL_CONTROLLER_BUTTON_A == 0 && SDL_CONTROLLER_BUTTON_START == 6 &&
              SDL_CONTROLLER_BUTTON_DPAD_RIGHT == 14);

bool IsPress(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_FINGERDOWN:
    case SDL_CONTROLLERBUTTONDOWN:
      return true;
    default:
      return false;
  }
}

// With ZIGBEAT_PRESS_REPORT set, one line per press tells the moment it was stamped with,
// on the steady clock in nanoseconds (CLOCK_MONOTONIC: the press-stamp benchmark compares it
// with the moment it sent the press).
void ReportPress(SdlInputSource::Clock::time_point at) {
  static const bool wanted = [] {
    const char* v = std::getenv("ZIGBEAT_PRESS_REPORT");
    return v && *v;
  }();
  if (!wanted) return;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  LogInfo("press stamped at steady clock " + std::to_string(ns) + " ns");
}

}  // namespace

double PressGameTime(double frameTime, double previousFrameTime,
                     std::chrono::steady_clock::duration age) {
  if (!(previousFrameTime < frameTime)) return frameTime;
  const double ageSeconds = std::max(0.0, std::chrono::duration<double>(age).count());
  return std::max(frameTime - ageSeconds, std::nextafter(previousFrameTime, frameTime));
}

struct SdlInputSource::ReadEvent {
  SDL_Event event;
  Clock::time_point at;  // when it happened, as well as known: its server stamp or its reading
};

SdlInputSource::SdlInputSource(gfx::Renderer& renderer) : renderer_(renderer) {
  gamepadReady_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  ReceiveWindowSystemEvents(true);
}

SdlInputSource::~SdlInputSource() {
  ReceiveWindowSystemEvents(false);
  if (gamepadReady_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlInputSource::Keep(const SDL_Event& event, Clock::time_point readAt) {
  if (event.type == SDL_SYSWMEVENT) {
    // The window system's own event comes just before the events SDL makes of it: a press's
    // server stamp tells when it happened, even if the game was busy when it came.
    serverMoment_.reset();
    if (auto serverMs = ServerStampOfPress(event))
      serverMoment_ = MomentOfServerStamp(*serverMs, readAt);
    return;
  }
  const Clock::time_point at = IsPress(event) && serverMoment_ ? *serverMoment_ : readAt;
  serverMoment_.reset();
  if (event.type == SDL_QUIT) quit_ = true;  // the loop stops waiting at once
  // Only the last position of a run of moves counts: a long wait under a moving mouse does
  // not pile up events.
  if ((event.type == SDL_MOUSEMOTION || event.type == SDL_FINGERMOTION) && !waiting_.empty() &&
      waiting_.back().event.type == event.type) {
    waiting_.back() = {event, at};
    return;
  }
  waiting_.push_back({event, at});
}

void SdlInputSource::ReadArrived() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Keep(e, Clock::now());
}

void SdlInputSource::ReadEventsUntil(Clock::time_point deadline) {
  ReadArrived();
  while (!quit_) {
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return;
    // SDL waits in whole milliseconds; the last fraction is slept here.
    const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    if (wholeMs == 0) {
      std::this_thread::sleep_for(left);
      ReadArrived();
      return;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(wholeMs))) {
      Keep(e, Clock::now());
      ReadArrived();
    } else if (deadline - Clock::now() > std::chrono::milliseconds(1)) {
      // Back well before its time: SDL could not wait (an error). Read about every
      // millisecond instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ReadArrived();
    }
  }
}

void SdlInputSource::WaitForEventUntil(Clock::time_point deadline) {
  ReadArrived();
  if (quit_ || !waiting_.empty()) return;
  const Clock::duration left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return;
  // Rounded up: waking a little late at rest costs nothing, waking early costs a frame.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(ms, 1 << 30))))
    Keep(e, Clock::now());
  ReadArrived();
}

void SdlInputSource::Sample(int64_t, double time, Input& input) {
  ReadArrived();
  const Clock::time_point sampledAt = Clock::now();
  for (const ReadEvent& r : waiting_)
    Apply(r.event, PressGameTime(time, previousFrameTime_, sampledAt - r.at), r.at, input);
  waiting_.clear();
  previousFrameTime_ = time;
}

void SdlInputSource::Apply(const SDL_Event& e, double pressTime, Clock::time_point at,
                           Input& input) {
  if (renderer_.HandleEvent(e)) return;  // F11 and other window keys
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    // Every key goes through the player's own keys (Input::PressCode): one they chose
    // presses what they chose it for, one of the fixed ones what it presses by default.
    case SDL_KEYDOWN:
      if (!e.key.repeat) {
        if (KeyOf(e.key.keysym.sym)) ReportPress(at);
        input.PressCode(e.key.keysym.sym, KeyOf(e.key.keysym.sym), pressTime);
      }
      break;
    case SDL_KEYUP:
      input.ReleaseCode(e.key.keysym.sym, KeyOf(e.key.keysym.sym));
      break;
    // Touches also arrive as synthetic mouse events; the finger events speak for them.
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
        ReportPress(at);
        input.PointerDown(renderer_.WindowToDesign({float(e.button.x), float(e.button.y)}),
                          pressTime);
      }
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
      ReportPress(at);
      input.PointerDown(renderer_.TouchToDesign({e.tfinger.x, e.tfinger.y}), pressTime,
                        /*touch=*/true);
      break;
    case SDL_FINGERMOTION:
      input.PointerMove(renderer_.TouchToDesign({e.tfinger.x, e.tfinger.y}));
      break;
    case SDL_FINGERUP:
      input.PointerUp(renderer_.TouchToDesign({e.tfinger.x, e.tfinger.y}));
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (!SDL_GameControllerOpen(e.cdevice.which))
        LogWarning(std::string("cannot open gamepad: ") + SDL_GetError());
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) ReportPress(at);
      input.PressCode(GamepadButtonCode(e.cbutton.button), PadKeyOf(e.cbutton.button), pressTime);
      break;
    case SDL_CONTROLLERBUTTONUP:
      input.ReleaseCode(GamepadButtonCode(e.cbutton.button), PadKeyOf(e.cbutton.button));
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.LoseFocus();
      break;
    case SDL_DROPFILE:
      // SDL hands the path over: it is ours to free once copied.
      if (e.drop.file) {
        input.DropFile(e.drop.file);
        SDL_free(e.drop.file);
      }
      break;
    default:
      break;
  }
}

}  // namespace zb
