#pragma once
// ALSA's library writes its own error lines to stderr: eight of them when there is no sound
// card, before OpenAL gives up on it and the game says in one line that sound is off.

namespace zb {

// Gives ALSA's library a handler that drops its messages, when the library is there. It is
// looked up at run time (the game does not link ALSA; OpenAL loads it for its ALSA output)
// and kept loaded, so the handler stays with the library OpenAL then uses. Call it before
// the sound device is opened. Does nothing where there is no ALSA.
void SilenceAlsaMessages();

}  // namespace zb
