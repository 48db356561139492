#pragma once
// BgConvert: the play scene's background. Each request (isConvertBG, set by the ball every
// fifth tap) cross-fades to the next of the six pictures "1" ... "6".
#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class BgConvert : public Component {
  ZB_COMPONENT(BgConvert)
 public:
  // A change is requested; false when the play scene starts.
  static bool isConvertBG;
};

}  // namespace zb
