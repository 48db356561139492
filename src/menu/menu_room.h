#pragma once
// The menu room.
namespace zb {
class World;
// Registers the room's scene and component types. Safe to call more than once.
void RegisterMenuRoom(World& world);
// Tests: the room's statics back to their values at app start.
void ResetMenuRoomStatics();
}  // namespace zb
