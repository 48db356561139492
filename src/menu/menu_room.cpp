#include "menu/menu_room.h"

#include "menu/calibration.h"

namespace zb {

void RegisterMenuRoom(World& world) {
  RegisterCalibration(world);
}

void ResetMenuRoomStatics() {}

}  // namespace zb
