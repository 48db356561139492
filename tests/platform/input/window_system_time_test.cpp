// The window system's own stamp of a press becomes its moment on the steady clock, and a
// press that carries one takes that moment in its frame.
#include "platform/input/window_system_time.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input/sdl_input.h"
#include "platform/render/renderer.h"
#include "sdl_input_fixture.h"
// Last: on X11 this brings Xlib's macros.
#include <SDL_syswm.h>

namespace zb {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(WindowSystemTimeTest, ServerStampsOnThisMachinesClock) {
  // A reading 0.3 ms into a millisecond, with a millisecond count near the 32-bit wrap.
  const Clock::time_point readAt{milliseconds(0x1'0000'0002LL) + microseconds(300)};
  const std::uint32_t readMs = 2;  // its count, wrapped
  struct Case {
    const char* what;
    std::uint32_t serverMs;
    std::optional<Clock::time_point> expected;
  } cases[] = {
      {"this millisecond: its middle, but never after the reading", readMs, readAt},
      {"5 ms ago, across the wrap: the middle of that millisecond", readMs - 5,
       readAt - microseconds(300) - milliseconds(5) + microseconds(500)},
      {"a second old: still this clock", readMs - 1000,
       readAt - microseconds(300) - milliseconds(1000) + microseconds(500)},
      {"a millisecond ahead (two reads of one clock)", readMs + 1, readAt},
      {"far ahead: another clock", readMs + 50, std::nullopt},
      {"more than a second old: another clock", readMs - 5000, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MomentOfServerStamp(c.serverMs, readAt), c.expected) << c.what;
}

#if defined(SDL_VIDEO_DRIVER_X11)
class ServerStampedPressTest : public SdlEventsTest {
 protected:
  // The X server's KeyPress as SDL hands it over, stamped `serverMs`.
  void PushServerKeyPress(std::uint32_t serverMs) {
    SDL_SysWMmsg message{};
    SDL_VERSION(&message.version);
    message.subsystem = SDL_SYSWM_X11;
    message.msg.x11.event.type = KeyPress;
    message.msg.x11.event.xkey.time = serverMs;
    SDL_Event e{};
    e.type = SDL_SYSWMEVENT;
    e.syswm.msg = &message;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  void PushSpaceDown() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_SPACE;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static std::uint32_t NowMs() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<milliseconds>(Clock::now().time_since_epoch()).count());
  }
};

// A press the server stamped 40 ms before it was read (the game was busy) is placed 40 ms
// back in its frame, not at the moment it was read.
TEST_F(ServerStampedPressTest, APressTakesItsServerMoment) {
  Input before;
  source->Sample(1, 1.0, before);
  PushServerKeyPress(NowMs() - 40);
  PushSpaceDown();
  Input in;
  in.BeginFrame();
  source->Sample(2, 1.1, in);
  ASSERT_EQ(in.presses().size(), 1u);
  // At least 39.5 ms back (the middle of the stamp's millisecond), and still in its frame.
  EXPECT_LE(in.presses()[0].timestamp, 1.1 - 0.0395);
  EXPECT_GT(in.presses()[0].timestamp, 1.0);
}

// The stamp belongs to the press SDL made of that event only: an event in between (here a
// key SDL made of another kind of event) takes its reading, and a stamp from another
// clock is not used.
TEST_F(ServerStampedPressTest, AStampServesOnlyItsOwnPress) {
  Input before;
  source->Sample(1, 1.0, before);
  PushServerKeyPress(NowMs() - 40);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  ASSERT_EQ(SDL_PushEvent(&wheel), 1);
  PushSpaceDown();
  PushServerKeyPress(NowMs() + 100000);
  PushSpaceDown();
  Input in;
  in.BeginFrame();
  source->Sample(2, 1.1, in);
  ASSERT_EQ(in.presses().size(), 2u);
  EXPECT_GT(in.presses()[0].timestamp, 1.1 - 0.020);
  EXPECT_GT(in.presses()[1].timestamp, 1.1 - 0.020);
}
#endif

}  // namespace
}  // namespace zb
