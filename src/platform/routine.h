#pragma once
// Timed routines on C++20 coroutines. A component starts one with StartRoutine(); it runs
// at once up to its first co_await and is then resumed by the frame (after Update) when
// its wait is over. A routine belongs to the component that started it and ends with it
// (destruction, or deactivation of its object).
//
//   Routine Fade() {
//     for (int i = 0; i < 20; ++i) { sprite->SetAlpha(...); co_await WaitFrameTime(); }
//   }
#include <cstdint>
#include <utility>

#include "platform/compat/coroutine.h"

namespace zb {

class World;

class Routine {
 public:
  struct promise_type {
    World* world = nullptr;
    // Resume at the first frame >= minFrame whose time has reached wakeTime.
    double wakeTime = 0;
    int64_t minFrame = 0;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() { Reset(); }

  // Gives up ownership of the coroutine frame (to the frame's scheduler).
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Waits the given number of seconds of game time: resumes at the first frame at which
// that much time has passed since the wait began (never in the frame it began).
struct WaitForSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// The frame-time wait: waits as long as the last frame took, read when the wait begins.
// It ends at the first frame at which that much time has passed, so it resumes on the
// next frame, or the one after when frames get shorter.
struct WaitFrameTime {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// Waits until the game time reaches `time` (seconds on the world's clock): resumes at the
// first later frame whose time has reached it. Steps timed from one moment (a jump from its
// tap) wait on absolute times, so a frame that runs late delays one step, not all after it.
struct WaitUntil {
  double time;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// Resumes on the next frame, whatever its duration.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

}  // namespace zb
