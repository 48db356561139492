#pragma once
// The audio room: the sound-effect manager and the song player.
namespace zb {
class World;
// Registers AUDIOMANAGER and MUSICMANAGER with the template registry. The managers' objects
// are built by the boot scene (boot room). Safe to call more than once.
void RegisterAudioRoom(World& world);
// Tests: resets the two sound switches and the managers' self-references.
void ResetAudioRoomStatics();
}  // namespace zb
