/*
 * Adds four play components to the global registry and clears the state they keep in statics,
 * which would otherwise carry over from one test to the next.
 */
#include "play/play_feedback_room.h"

#include "platform/templates.h"
#include "play/bg_convert.h"
#include "play/dot_fly.h"
#include "play/player_char_controller.h"
#include "play/status_tap.h"

namespace zb {

void RegisterPlayFeedbackComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<StatusTap>();
  r.Register<DotFly>();
  r.Register<PlayerCharController>();
  r.Register<BgConvert>();
}

void ResetPlayFeedbackStatics() {
  StatusTap::ins = {};
  PlayerCharController::instance = {};
  BgConvert::isConvertBG = false;
}

}  // namespace zb
