#include "menu/menu_room.h"

namespace zb {

void RegisterMenuRoom(World&) {}

void ResetMenuRoomStatics() {}

}  // namespace zb
