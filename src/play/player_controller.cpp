#include "play/player_controller.h"

namespace zb {

Ref<PlayerController> PlayerController::ins;
bool PlayerController::isRunNow = false;
bool PlayerController::isWin = false;
bool PlayerController::isDie = false;

}  // namespace zb
