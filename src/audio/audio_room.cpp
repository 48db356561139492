#include "audio/audio_room.h"

#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "platform/templates.h"

namespace zb {

void RegisterAudioRoom(World& /*world*/) {
  ComponentRegistry::Global().Register<AUDIOMANAGER>();
  ComponentRegistry::Global().Register<MUSICMANAGER>();
}

}  // namespace zb
