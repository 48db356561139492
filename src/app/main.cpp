// zigbeat: parses the command line and hands over to the runner.
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/runner.h"
#include "platform/startup_marks.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
  zb::MarkStartup("main entered");
#if defined(__GLIBC__)
  // Worker threads (pictures rasterised ahead, sounds decoded ahead, the store opened while
  // the window opens) would each get a malloc arena of their own that keeps what they freed.
  // Two arenas, and large blocks (pictures, sounds) taken from the system and given back,
  // keep the game's memory down.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  zb::ParseResult parsed = zb::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zigbeat: %s\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(zb::UsageText().c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("zigbeat %s\n", ZIGBEAT_VERSION);
    return 0;
  }
  return zb::RunGame(parsed.options);
}
