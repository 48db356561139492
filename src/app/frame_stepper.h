#pragma once
// FrameStepper: how a run steps its frames. The plain one runs the host's frame at the
// frame time it is given; a recording (app/play_recorder.h) or a replay stands in for it.
#include "app/game_host.h"

namespace zb {

class FrameStepper {
 public:
  virtual ~FrameStepper() = default;
  // The source the world is to sample, given the run's own (may be null).
  virtual InputSource* Wrap(InputSource* input) { return input; }
  // One frame whose frame time would be `dt` seconds.
  virtual void Step(GameHost& host, double dt) { host.StepFrameOrAd(dt); }
};

}  // namespace zb
