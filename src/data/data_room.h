#pragma once
// The data room: level catalogue, stored progress, app-wide data and game managers.
namespace zb {
class World;
// Registers the data room's component types (DATAMANAGER and GAMEMANAGER) with the
// template registry. Safe to call more than once.
void RegisterDataRoom(World& world);
// Tests: empties the catalogue together with GAMEMANAGER::infoDataLevel (which points into
// it), and resets countLose, lstCharRandom and the managers' self-references.
void ResetDataRoomStatics();
}  // namespace zb
