/*
 * Makes the two sound managers known to the global component registry, and clears their static
 * switches and kept-instance references so one test's sound state does not reach the next.
 */
#include "audio/audio_room.h"

#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "platform/templates.h"

namespace zb {

void RegisterAudioRoom(World&) {
  ComponentRegistry::Global().Register<AUDIOMANAGER>();
  ComponentRegistry::Global().Register<MUSICMANAGER>();
}

void ResetAudioRoomStatics() {
  AUDIOMANAGER::ins.reset();
  AUDIOMANAGER::isOnAudio = false;
  MUSICMANAGER::ins.reset();
  MUSICMANAGER::isOnMusic = false;
}

}  // namespace zb
