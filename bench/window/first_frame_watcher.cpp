// Watches the X display for the first window a program maps and the first drawing into it,
// and prints the monotonic clock (nanoseconds) of each: the same measure for any program.
//
//   first_frame_watcher
//
// Prints "ready" once it watches, then "map NS" when a window is first mapped, "drawing NS"
// at the first drawing into any of the new windows (or their children) after that, and
// "picture NS" at the first drawing after which the window shows more than one colour (a
// blank window or a cleared background is no picture yet), and exits. Drawing is seen
// through the X damage extension; a server-painted window background counts as drawing.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The window shows more than one colour. (Read back after the drawing: a later frame may
// be there already, which only makes the moment found a little early, never late.)
bool ShowsAPicture(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return false;
  // Only the part on the screen can be read (a window may be larger than the screen).
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
  const int left = std::max(0, -x), top = std::max(0, -y);
  const int width = std::min(attributes.width, DisplayWidth(display, 0) - x) - left;
  const int height = std::min(attributes.height, DisplayHeight(display, 0) - y) - top;
  if (width <= 0 || height <= 0) return false;
  XImage* image = XGetImage(display, window, left, top, width, height, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool picture = false;
  for (int row = 0; row < image->height && !picture; row += 2)
    for (int column = 0; column < image->width && !picture; column += 2)
      picture = XGetPixel(image, column, row) != first;
  XDestroyImage(image);
  return picture;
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
  // A window may go while it is looked at: its errors are no reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  bool mapped = false, drawn = false;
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
      const long long now = MonotonicNs();
      const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
      XDamageSubtract(display, damage.damage, None, None);
      if (!drawn) {
        drawn = true;
        std::printf("drawing %lld\n", now);
        std::fflush(stdout);
      }
      if (ShowsAPicture(display, damage.drawable)) {
        std::printf("picture %lld\n", now);
        std::fflush(stdout);
        return 0;
      }
    }
  }
}
