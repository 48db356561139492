#include "play/play_room.h"

namespace zb {

void RegisterPlayRoom(World&) {}

void ResetPlayRoomStatics() {}

}  // namespace zb
