#pragma once
// DirectCalibration: `--calibrate`. When the boot screen asks for the menu, this frame
// system opens the calibration page instead (whose back button then leads to the menu).
#include "platform/world.h"

namespace zb {

class DirectCalibration : public FrameSystem {
 public:
  void PhysicsStep(World& world) override;
  // True once the calibration page has been asked for.
  bool opened() const { return opened_; }

 private:
  bool opened_ = false;
};

}  // namespace zb
