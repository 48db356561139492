#include "app/game_rooms.h"

#include "platform/sound/audio_source.h"
#include "platform/sprites.h"
#include "platform/world.h"

// Each room of the game offers one registration function in its <room>_room.h.
#if __has_include("data/data_room.h")
#include "data/data_room.h"
#define ZB_HAVE_DATA_ROOM 1
#endif
#if __has_include("audio/audio_room.h")
#include "audio/audio_room.h"
#define ZB_HAVE_AUDIO_ROOM 1
#endif
#if __has_include("track/track_room.h")
#include "track/track_room.h"
#define ZB_HAVE_TRACK_ROOM 1
#endif
#if __has_include("platform/physics/physics_room.h")
#include "platform/physics/physics_room.h"
#define ZB_HAVE_PHYSICS_ROOM 1
#endif

namespace zb {

void RegisterGameRooms(World& world) {
  RegisterPlatformComponents();
  RegisterSoundComponents();
#ifdef ZB_HAVE_AUDIO_ROOM
  RegisterAudioRoom(world);
#endif
#ifdef ZB_HAVE_DATA_ROOM
  RegisterDataRoom(world);
#endif
#ifdef ZB_HAVE_TRACK_ROOM
  RegisterTrackRoom(world);
#endif
  (void)world;
}

}  // namespace zb
