/*
 * Clamps a channel's volume, pitch and tempo and hands a value to the device's Apply hook only
 * when it differs from the stored one.
 */
#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/sound/audio_device.h"

namespace zb {

float ClampVolume(float volume) {
  if (std::isnan(volume)) return 0.0f;
  return std::clamp(volume, 0.0f, 1.0f);
}

float ClampPitch(float pitch) {
  if (std::isnan(pitch)) return 1.0f;
  return std::clamp(pitch, kMinPitch, kMaxPitch);
}

void AudioChannel::SetVolume(float volume) {
  if (std::isnan(volume)) {
    // A NaN here comes from a broken fade; keeping the last good value is the least surprise.
    if (!warnedNaN_) LogWarning("audio channel: ignoring a volume that is not a number");
    // Shared with SetPitch: one warning covers both.
    warnedNaN_ = true;
    return;
  }
  const float clamped = ClampVolume(volume);
  // Compared after clamping: at volume 1, a request for 1.5 becomes 1 and ends here.
  if (clamped == volume_) return;
  ApplyVolume(clamped);
  volume_ = clamped;
}

void AudioChannel::SetPitch(float pitch) {
  if (std::isnan(pitch)) {
    if (!warnedNaN_) LogWarning("audio channel: ignoring a pitch that is not a number");
    warnedNaN_ = true;
    return;
  }
  const float clamped = ClampPitch(pitch);
  if (clamped == pitch_) return;
  ApplyPitch(clamped);
  pitch_ = clamped;
}

void AudioChannel::SetTempo(float tempo) {
  // std::clamp passes NaN through and NaN equals nothing, so it would reach ApplyTempo.
  if (std::isnan(tempo)) return;
  const float clamped = std::clamp(tempo, kMinTempo, kMaxTempo);
  if (clamped == tempo_) return;
  ApplyTempo(clamped);
  tempo_ = clamped;
}

}  // namespace zb
