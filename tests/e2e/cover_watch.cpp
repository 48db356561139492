// Watches what a window shows in a box, at every drawing into it, as the screen has it:
//
//   cover_watch WID SECONDS X Y W H [--until-lit]
//
// The box is in the game's design units (720 x 1280, the origin at the centre, y up, the
// window letterboxing that space as the game does): centre X Y, size W H. At each drawing
// into window WID (seen through the X damage extension) the box is read back and counted
// "lit" when at least a tenth of its pixels are bright, "dark" otherwise. Prints "ready"
// once it watches; after SECONDS, "drawings N dark D" and exits 0. With --until-lit it exits
// 0 at the first lit drawing instead (1 when none came in SECONDS).
//
// A play frame shows the pause button in the top-left corner; the loading cover and its
// dark first-load veil lie over it: a dark pause button is a loading frame on the screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

struct Box {
  double x, y, w, h;  // design units
};

// The share of bright pixels in the box, or -1 when it cannot be read.
double LitShare(Display* display, Window window, const Box& box) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return -1;
  const double scale = std::min(a.width / 720.0, a.height / 1280.0);
  const double cx = a.width / 2.0 + box.x * scale, cy = a.height / 2.0 - box.y * scale;
  const int left = std::max(0, static_cast<int>(cx - box.w * scale / 2));
  const int top = std::max(0, static_cast<int>(cy - box.h * scale / 2));
  const int width = std::min(a.width - left, static_cast<int>(box.w * scale));
  const int height = std::min(a.height - top, static_cast<int>(box.h * scale));
  if (width <= 0 || height <= 0) return -1;
  XImage* image = XGetImage(display, window, left, top, width, height, AllPlanes, ZPixmap);
  if (!image) return -1;
  long bright = 0;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      const unsigned long p = XGetPixel(image, column, row);
      const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if ((r * 3 + g * 6 + b) / 10 > 150) ++bright;
    }
  XDestroyImage(image);
  return static_cast<double>(bright) / (static_cast<double>(width) * height);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: cover_watch WID SECONDS X Y W H [--until-lit]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const double seconds = std::atof(argv[2]);
  const Box box{std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6])};
  const bool untilLit = argc > 7 && std::strcmp(argv[7], "--until-lit") == 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cover_watch: cannot open the display\n");
    return 2;
  }
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "cover_watch: the display has no damage extension\n");
    return 2;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // the window may go meanwhile
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  const double end = Now() + seconds;
  long drawings = 0, dark = 0;
  while (Now() < end) {
    if (!XPending(display)) {
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 20);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != damageEvent + XDamageNotify) continue;
    XDamageSubtract(display, damage, None, None);
    const double lit = LitShare(display, window, box);
    if (lit < 0) continue;
    ++drawings;
    if (lit < 0.1) ++dark;
    if (untilLit && lit >= 0.1) return 0;
  }
  if (untilLit) return 1;
  std::printf("drawings %ld dark %ld\n", drawings, dark);
  return 0;
}
