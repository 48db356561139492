#pragma once
// The ad room: the ad manager, which the boot scene creates.
namespace zb {
class World;
// Registers the ADSMANAGER component. Safe to call more than once.
void RegisterAdsRoom(World& world);
// Resets the room's statics to their values at app start (tests).
void ResetAdsRoomStatics();
}  // namespace zb
