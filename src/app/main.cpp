// zigbeat: parses the command line and hands over to the runner.
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/runner.h"

int main(int argc, char** argv) {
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
