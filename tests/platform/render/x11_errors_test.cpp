// The game's X error handler under a real X server (run by x11_errors_test.sh under Xvfb):
// a refused request is one line naming it and the game goes on, an event to a window that
// has just gone is no error at all, and the handler still stands after SDL's video ends,
// when SDL's last requests are answered.
#include "platform/render/x11_errors.h"

#include <gtest/gtest.h>

#include "platform/log.h"

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names: included after it.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace zb::gfx {
namespace {

// An id no client holds: the server refuses every request on it with BadWindow.
constexpr Window kNoWindow = 0x1fffffff;

void SendClientMessage(Display* display, Window to) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = to;
  event.xclient.format = 32;
  XSendEvent(display, to, False, NoEventMask, &event);
}

TEST(X11ErrorsTest, TheLineNamesTheErrorTheRequestAndTheResource) {
  EXPECT_EQ(DescribeX11Error("BadWindow (invalid Window parameter)", "X_DestroyWindow", 4, 0,
                             0x400007),
            "X error: BadWindow (invalid Window parameter) in request X_DestroyWindow (major 4, "
            "minor 0) on resource 0x400007");
  EXPECT_EQ(DescribeX11Error("", "", 150, 3, 0),
            "X error: unknown error in request (unnamed) (major 150, minor 3) on resource 0x0");
}

TEST(X11ErrorsTest, ARefusedRequestIsOneLineAndTheGameGoesOn) {
  ASSERT_NE(SDL_getenv("DISPLAY"), nullptr) << "run under an X server (x11_errors_test.sh)";
  ReportX11Errors();
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  SDL_Window* window = SDL_CreateWindow("zigbeat", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  Display* display = info.info.x11.display;
  {
    LogCapture log;
    XDestroyWindow(display, kNoWindow);
    XSync(display, False);
    EXPECT_EQ(log.lines(), 1) << log.text();
    EXPECT_TRUE(log.Contains("BadWindow")) << log.text();
    EXPECT_TRUE(log.Contains("in request X_DestroyWindow (major 4")) << log.text();
    EXPECT_TRUE(log.Contains("0x1fffffff")) << log.text();
  }
  {
    LogCapture log;
    SendClientMessage(display, kNoWindow);
    XSync(display, False);
    EXPECT_EQ(log.lines(), 0) << log.text();
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);

  // SDL's shutdown closes its second connection last, after it has put back the handler it
  // found: an error answered there reaches the game's handler, not Xlib's exit.
  Display* late = XOpenDisplay(nullptr);
  ASSERT_NE(late, nullptr);
  LogCapture log;
  SendClientMessage(late, kNoWindow);
  XDestroyWindow(late, kNoWindow);
  XCloseDisplay(late);
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("X_DestroyWindow")) << log.text();
}

}  // namespace
}  // namespace zb::gfx
