/*
 * Registers the ad manager as a component and resets its statics on demand.
 */
#include "ads/ads_room.h"

#include "ads/ads_manager.h"
#include "platform/templates.h"

namespace zb {

void RegisterAdsRoom(World&) {
  ComponentRegistry::Global().Register<ADSMANAGER>();
}

void ResetAdsRoomStatics() {
  ADSMANAGER::ResetStatics();
}

}  // namespace zb
