#include "play/status_tap.h"

namespace zb {

Ref<StatusTap> StatusTap::ins;

void StatusTap::ShakeTap(const std::string&) {}

}  // namespace zb
