// Sends key presses to a window through the X test extension, as a player's keyboard would,
// and prints the monotonic clock (nanoseconds) taken right before each press is sent.
//
//   press_sender WINDOW COUNT [SEED]
//
// WINDOW is the X window id (decimal or 0x hex), COUNT the number of presses of Z (a key the
// menu ignores). Presses come 40 to 90 ms apart at random, so they fall at every point of the
// game's frame; each is released 15 ms later.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>

namespace {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: press_sender WINDOW COUNT [SEED]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int count = std::atoi(argv[2]);
  std::mt19937 random(argc > 3 ? std::atoi(argv[3]) : 1);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "press_sender: cannot open the display\n");
    return 1;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "press_sender: the display has no XTEST extension\n");
    return 1;
  }
  const KeyCode key = XKeysymToKeycode(display, XK_z);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  std::uniform_int_distribution<int> gapMs(40, 90);
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
    const long long sent = MonotonicNs();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XFlush(display);
    std::printf("%lld\n", sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
