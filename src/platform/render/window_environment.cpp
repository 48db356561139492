#include "platform/render/window_environment.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zb::gfx {
namespace {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

std::optional<std::string> NoDisplayReason() {
  if (EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") ||
      EnvironmentSet("SDL_VIDEODRIVER"))
    return std::nullopt;
  return "cannot open a window: no display found (DISPLAY and WAYLAND_DISPLAY are unset)";
}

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
