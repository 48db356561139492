#include "platform/render/window_environment.h"

#include <cstdlib>

namespace zb::gfx {

void PrepareWindowSystem() {
  setenv("XCOMPOSEFILE", "/dev/null", /*overwrite=*/0);
}

}  // namespace zb::gfx
