#pragma once
// The data room: level catalogue, stored progress, app-wide data and game managers, and the
// boot scene.
namespace zb {
class World;
// Registers the scene "Boot" and the data room's component types (DATAMANAGER and
// GAMEMANAGER) with the template registry. Safe to call more than once.
void RegisterDataRoom(World& world);
}  // namespace zb
