#pragma once
// Input from SDL events in a window: Space, Z, E, Escape, Up, Down, mouse button 0, touches (a
// finger down presses the pointer at its position), the wheel, and a gamepad's A button as Space.
//
// SDL stamps an event only when the events are pumped, so a press read once a frame would
// wait up to a frame for its time. Between frames the window loop hands the waiting time to
// ReadEventsUntil, which sleeps until an event arrives and stamps each one on the steady
// clock the moment it is read; a press that carries the window system's own stamp (X11,
// window_system_time.h) takes that moment instead, which holds even for a press that came
// while a frame was being made. Sample then gives the next frame what came, each press at
// its game time (PressGameTime).
#include <chrono>
#include <optional>
#include <vector>

#include "platform/input.h"
#include "platform/render/renderer.h"

union SDL_Event;

namespace zb {

// The game time of a press read `age` before the frame was sampled, in a frame whose game
// time is `frameTime` and whose previous frame's was `previousFrameTime`: frameTime - age,
// kept within (previousFrameTime, frameTime]. A frame that took no game time (the game
// stands still) gives its own time.
double PressGameTime(double frameTime, double previousFrameTime,
                     std::chrono::steady_clock::duration age);

class SdlInputSource : public InputSource {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SdlInputSource(gfx::Renderer& renderer);
  ~SdlInputSource() override;

  // Reads events as they arrive until `deadline` (or until the window is closed), each
  // stamped when read and kept for the next Sample. Sleeps while none come. With a deadline
  // already past, reads what has arrived and returns.
  void ReadEventsUntil(Clock::time_point deadline);
  // For a loop at rest: sleeps until the first event arrives or `deadline`, reads what has
  // arrived and returns, so that the next frame takes the event at once.
  void WaitForEventUntil(Clock::time_point deadline);

  // `time` is the game time of the frame about to run (the world's clock, from 0).
  void Sample(int64_t frame, double time, Input& input) override;
  bool QuitRequested() const override { return quit_; }

 private:
  struct ReadEvent;  // an SDL event and when it was read
  void ReadArrived();
  void Keep(const SDL_Event& event, Clock::time_point readAt);
  void Apply(const SDL_Event& event, double pressTime, Clock::time_point at, Input& input);

  gfx::Renderer& renderer_;
  bool quit_ = false;
  bool gamepadReady_ = false;
  std::vector<ReadEvent> waiting_;                 // read since the last Sample, in order
  std::optional<Clock::time_point> serverMoment_;  // of the window-system press just read
  double previousFrameTime_ = 0;
};

}  // namespace zb
