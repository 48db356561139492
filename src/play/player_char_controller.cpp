#include "play/player_char_controller.h"

namespace zb {

Ref<PlayerCharController> PlayerCharController::instance;

void PlayerCharController::StopAnim(bool) {}
void PlayerCharController::ScaleSprChar(float) {}
void PlayerCharController::ScaleSprShadow(float) {}
void PlayerCharController::RosSprChar(float) {}

}  // namespace zb
