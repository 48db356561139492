#pragma once
// What the game plays, to a WAV file (--audio-out FILE.wav): the mix OpenAL makes of every
// channel, songs and effects together, as the sound device plays it. For bug reports about
// sound and for the tests that listen to a game.
//
// Headless, the recording device stands where the silent device would: nothing reaches a
// speaker, and an OpenAL loopback device mixes the frame's length of sound at the start of
// each frame (Advance), so the song's clock moves by the frames' clock exactly as the
// silent device's does. In a window it stands beside the real output: every channel plays
// on both, the real device is the one heard and asked for positions, and the loopback
// copy is mixed by the frames' measured time.
#include <memory>
#include <string>

#include "platform/sound/audio_device.h"

namespace zb {

// A device that writes its mix to `wavPath` (16-bit stereo, 44,100 Hz). `heard` is the
// device the player hears (a window's real output), or null headless. Null with the reason
// in `whyNot` when the file cannot be made or OpenAL has no loopback device; the caller then
// goes on with `heard` (or the silent device) and says so in one line.
std::unique_ptr<AudioDevice> MakeRecordingAudioDevice(std::unique_ptr<AudioDevice>& heard,
                                                      const std::string& wavPath,
                                                      std::string& whyNot);

}  // namespace zb
