#include "app/game_rooms.h"

#include "platform/sound/audio_source.h"
#include "platform/sprites.h"
#include "platform/world.h"

// Each room of the game offers one registration function in its <room>_room.h; the build
// defines ZB_HAVE_<ROOM>_ROOM for the rooms it has.
#ifdef ZB_HAVE_DATA_ROOM
#include "data/data_room.h"
#endif
#ifdef ZB_HAVE_AUDIO_ROOM
#include "audio/audio_room.h"
#endif
#ifdef ZB_HAVE_TRACK_ROOM
#include "track/track_room.h"
#endif
#ifdef ZB_HAVE_PHYSICS_ROOM
#include "platform/physics/physics_room.h"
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
