// The browser build's sound devices. Emscripten's OpenAL (over Web Audio) lacks the
// loopback device and the latency extension the desktop device is built on, so the browser
// has its own device; until the page's first tap unlocks sound, nothing can sound.
#include <memory>
#include <string>

#include "platform/log.h"
#include "platform/sound/audio_device.h"

namespace zb {

std::unique_ptr<AudioDevice> OpenAudioDevice(bool allowReal) {
  (void)allowReal;
  LogWarning("no audio device: sound is off (the browser build plays silently)");
  return MakeSilentAudioDevice();
}

std::unique_ptr<LoopbackAudioDevice> OpenLoopbackAudioDevice(std::string* whyNot) {
  if (whyNot) *whyNot = "the browser's OpenAL has no loopback device";
  return nullptr;
}

}  // namespace zb
