#include "play/bg_convert.h"

namespace zb {

bool BgConvert::isConvertBG = false;

}  // namespace zb
