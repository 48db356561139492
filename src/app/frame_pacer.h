#pragma once
// FramePacer: when the window loop starts its next frame.
//
// With vsync a present waits for the display's next refresh, and no input is read while it
// waits. A loop that started each frame right after the last present would spend nearly all
// of its spare time there, and a press would wait up to a frame to be read. The pacer starts
// each frame just early enough to do its work before the refresh it aims at; until then the
// loop reads input as it arrives.
//
// It learns the display's rhythm from presents that waited: such a present returned at a
// refresh. Where a present did not wait (a driver that ignores vsync, a frame that drew
// nothing) the frame is held to the refresh period by the clock; so are all frames on a
// display without a refresh of its own (Xvfb: there a present takes long because it draws,
// not because it waits). Frames held by the clock keep to one grid of periods: each wakes a
// little late, and a next frame timed from that late start would make the frames come
// slower than the period, the lateness summed. Without vsync the loop runs uncapped.
#include <chrono>

#include "platform/render/renderer.h"

namespace zb {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // A present that took this long waited for the display (drawing alone returns sooner).
  static constexpr Clock::duration kWaitedForRefresh = std::chrono::microseconds(500);
  // Time kept in hand before the aimed refresh beyond the frame's own work: the wake-up's
  // lateness and the work's unevenness. Missing a refresh would show a frame twice.
  static constexpr Clock::duration kSafetyMargin = std::chrono::milliseconds(2);

  enum class Pacing {
    Uncapped,   // no vsync
    ByClock,    // one frame a period by the clock
    ByRefresh,  // presents wait for the display's refresh, every `period`
  };
  FramePacer(Pacing pacing, Clock::duration period) : pacing_(pacing), period_(period) {}

  // The frame that ran from `start` to `end` is done; `present` is the window's last present
  // (older than `start` when this frame drew nothing). Returns when the next frame is to start
  // (at `end` or later).
  Clock::time_point NextFrameStart(Clock::time_point start, Clock::time_point end,
                                   const gfx::PresentTiming& present);

  // How long before the aimed refresh a frame starts: the recent frames' longest work plus
  // the safety margin.
  Clock::duration lead() const;

 private:
  Pacing pacing_;
  Clock::duration period_;
  Clock::duration recentLongestWork_{};  // decays, so one slow frame does not count for long
  Clock::time_point aimed_{};            // when the frame now ending was to start
};

}  // namespace zb
