#include "play/dot_fly.h"

namespace zb {

void DotFly::FlyNow() {}

}  // namespace zb
