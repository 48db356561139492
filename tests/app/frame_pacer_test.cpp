// The window loop's pacing: a frame starts just early enough before the refresh it aims at,
// learnt from presents that waited for the display; without such presents, or on a display
// without a refresh, frames keep to the period by the clock; without vsync they run uncapped.
#include "app/frame_pacer.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

using Clock = FramePacer::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr Clock::duration kPeriod = microseconds(16667);
const Clock::time_point t0{std::chrono::seconds(100)};

// A present that started `startedAfter` into the frame and took `took`.
gfx::PresentTiming Present(Clock::time_point frameStart, Clock::duration startedAfter,
                           Clock::duration took) {
  return {frameStart + startedAfter + took, took};
}

TEST(FramePacerTest, WhenTheNextFrameStarts) {
  struct Case {
    const char* what;
    FramePacer::Pacing pacing;
    Clock::duration frameTook;
    std::optional<gfx::PresentTiming> present;  // relative to t0; none: nothing drawn
    Clock::time_point expected;
  } cases[] = {
      {"uncapped: at once", FramePacer::Pacing::Uncapped, milliseconds(3),
       Present(t0, milliseconds(1), milliseconds(2)), t0 + milliseconds(3)},
      {"a present that waited returned at a refresh: start the lead before the next one",
       FramePacer::Pacing::ByRefresh, milliseconds(10),
       Present(t0, milliseconds(1), milliseconds(9)),
       t0 + milliseconds(10) + kPeriod - (milliseconds(1) + FramePacer::kSafetyMargin)},
      {"a present that did not wait: one period after this frame's start",
       FramePacer::Pacing::ByRefresh, milliseconds(2),
       Present(t0, milliseconds(1) + microseconds(700), microseconds(300)), t0 + kPeriod},
      {"nothing drawn: one period after this frame's start", FramePacer::Pacing::ByRefresh,
       milliseconds(1), std::nullopt, t0 + kPeriod},
      {"no refresh to wait for (Xvfb): a long present is drawing, one period after the start",
       FramePacer::Pacing::ByClock, milliseconds(10), Present(t0, milliseconds(1), milliseconds(9)),
       t0 + kPeriod},
      {"a frame longer than the period: at once", FramePacer::Pacing::ByRefresh, milliseconds(25),
       Present(t0, milliseconds(24) + microseconds(900), microseconds(100)), t0 + milliseconds(25)},
  };
  for (const Case& c : cases) {
    FramePacer pacer(c.pacing, kPeriod);
    // An older present stands for "nothing drawn this frame".
    const gfx::PresentTiming present =
        c.present.value_or(gfx::PresentTiming{t0 - milliseconds(50), milliseconds(10)});
    EXPECT_EQ(pacer.NextFrameStart(t0, t0 + c.frameTook, present), c.expected) << c.what;
  }
}

// Held by the clock, frames that each wake a little late still come once a period on
// average: sixty of them take a second, not a second and the lateness of each. A frame far
// off its aim (after a stall or a rest) starts the grid anew.
TEST(FramePacerTest, FramesByTheClockKeepToOneGrid) {
  for (FramePacer::Pacing pacing : {FramePacer::Pacing::ByClock, FramePacer::Pacing::ByRefresh}) {
    FramePacer pacer(pacing, kPeriod);
    const Clock::duration late = microseconds(400), work = milliseconds(5);
    Clock::time_point start = t0, aim = t0;
    for (int i = 0; i < 60; ++i) {
      // A present that did not wait: nothing to learn a refresh from.
      aim = pacer.NextFrameStart(start, start + work, {start + work, microseconds(100)});
      start = aim + late;
    }
    EXPECT_EQ(aim, t0 + 60 * kPeriod);

    const Clock::time_point afterRest = aim + milliseconds(250);
    EXPECT_EQ(pacer.NextFrameStart(afterRest, afterRest + work, {afterRest + work, {}}),
              afterRest + kPeriod);
  }
}

// One slow frame makes the frames start earlier for a while, so the next slow one still
// makes its refresh; the lead comes back down afterwards and never exceeds the period.
TEST(FramePacerTest, TheLeadFollowsTheRecentLongestWork) {
  FramePacer pacer(FramePacer::Pacing::ByRefresh, kPeriod);
  Clock::time_point start = t0;
  auto frame = [&](Clock::duration work) {
    const Clock::duration wait = milliseconds(2);
    const Clock::time_point end = start + work + wait;
    start = pacer.NextFrameStart(start, end, {end, wait});
  };
  frame(milliseconds(1));
  EXPECT_EQ(pacer.lead(), milliseconds(1) + FramePacer::kSafetyMargin);
  frame(milliseconds(8));
  EXPECT_EQ(pacer.lead(), milliseconds(8) + FramePacer::kSafetyMargin);
  frame(milliseconds(1));
  EXPECT_GT(pacer.lead(), milliseconds(7) + FramePacer::kSafetyMargin);
  for (int i = 0; i < 300; ++i) frame(milliseconds(1));
  EXPECT_LT(pacer.lead(), milliseconds(2) + FramePacer::kSafetyMargin);
  frame(milliseconds(40));
  EXPECT_EQ(pacer.lead(), kPeriod);
}

}  // namespace
}  // namespace zb
