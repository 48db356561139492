#pragma once
// The play room.
namespace zb {
class World;
// Registers the room's scene and component types. Safe to call more than once.
void RegisterPlayRoom(World& world);
// Tests: the room's statics back to their values at app start.
void ResetPlayRoomStatics();
}  // namespace zb
