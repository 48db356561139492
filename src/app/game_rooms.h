#pragma once
// Registers the game's components and scenes with a world.
namespace zb {
class World;
// Every room's registration, bottom up. Safe to call more than once.
void RegisterGameRooms(World& world);
// Tests: every room's statics back to their values at app start.
void ResetGameRoomStatics();
}  // namespace zb
