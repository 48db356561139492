// Watches the X display for the first window a program maps and the first drawing into it,
// and prints the monotonic clock (nanoseconds) of each: the same measure for any program.
//
//   first_frame_watcher
//
// Prints "ready" once it watches, then "map NS" when a window is first mapped and "damage NS"
// at the first drawing into any of the new windows (or their children) after that, and exits.
// Drawing is seen through the X damage extension; a server-painted window background counts
// as drawing too, so "damage" can be no later than "map" for a program whose windows have one.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <ctime>

namespace {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "first_frame_watcher: cannot open the display\n");
    return 2;
  }
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "first_frame_watcher: the display has no damage extension\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  bool mapped = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify) {
      // Every new window and its children: a toolkit may draw into a child of its top-level.
      const Window window = event.xcreatewindow.window;
      XSelectInput(display, window, SubstructureNotifyMask | StructureNotifyMask);
      XDamageCreate(display, window, XDamageReportNonEmpty);
    } else if (event.type == MapNotify && !mapped) {
      mapped = true;
      std::printf("map %lld\n", MonotonicNs());
      std::fflush(stdout);
    } else if (event.type == damageEvent + XDamageNotify && mapped) {
      std::printf("damage %lld\n", MonotonicNs());
      std::fflush(stdout);
      return 0;
    }
  }
}
