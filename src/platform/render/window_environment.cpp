#include "platform/render/window_environment.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zb::gfx {

void PrepareWindowSystem() {
  setenv("XCOMPOSEFILE", "/dev/null", /*overwrite=*/0);
  // With no session bus to be found (none named, none at the runtime folder's usual place),
  // D-Bus would launch one for SDL (a fork of the game and dbus-launch's start), a bus no
  // screensaver listens on. There is none to talk to, so none is asked for.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (!runtime || !*runtime || !std::filesystem::exists(std::string(runtime) + "/bus", ec))
      setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", /*overwrite=*/0);
  }
}

}  // namespace zb::gfx
