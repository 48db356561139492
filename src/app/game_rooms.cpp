/*
 * Registers components and rooms with a world in one fixed order, and puts the rooms' statics back
 * in that same order. The platform and sound calls take no world.
 */
#include "app/game_rooms.h"

#include "ads/ads_room.h"
#include "audio/audio_room.h"
#include "boot/boot_room.h"
#include "data/data_room.h"
#include "menu/menu_room.h"
#include "platform/platform_room.h"
#include "platform/sound/audio_source.h"
#include "play/play_room.h"
#include "track/track_room.h"

namespace zb {

void RegisterGameRooms(World& world) {
  RegisterPlatformComponents();
  RegisterSoundComponents();
  RegisterAudioRoom(world);
  RegisterDataRoom(world);
  RegisterTrackRoom(world);
  RegisterAdsRoom(world);
  RegisterPlayRoom(world);
  RegisterMenuRoom(world);
  RegisterBootRoom(world);
}

// Runs from audio to menu; the platform, sound and boot registrations have no counterpart here.
void ResetGameRoomStatics() {
  ResetAudioRoomStatics();
  ResetDataRoomStatics();
  ResetTrackRoomStatics();
  ResetAdsRoomStatics();
  ResetPlayRoomStatics();
  ResetMenuRoomStatics();
}

}  // namespace zb
