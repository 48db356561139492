#pragma once
// The sound backend: an audio device and the channels it makes. A channel is one sound
// source of the game: a volume, a pitch, one-shot plays that overlap, and a stop.
//
// Every call (devices, channels) belongs on one thread, the frame loop's. Channels may
// outlive the device that made them: they keep what they need of it alive, and the device's
// output ends when the last of them goes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/audio_clip.h"

namespace zb {

// Plays of one channel sounding at once; a further play replaces the oldest of them.
inline constexpr int kMaxPlaysPerChannel = 8;

// Pitch range passed to OpenAL. OpenAL rejects pitch <= 0 and its mixer caps fast rates;
// the game steps pitch down to 0.05, well inside.
inline constexpr float kMinPitch = 0.01f;
inline constexpr float kMaxPitch = 10.0f;
// Tempo range of the pitch-kept stretch (practice plays from half speed to full speed).
inline constexpr float kMinTempo = 0.25f;
inline constexpr float kMaxTempo = 2.0f;

// One sound source. Made by AudioDevice::CreateChannel; independent of every other channel.
class AudioChannel {
 public:
  virtual ~AudioChannel() = default;
  AudioChannel(const AudioChannel&) = delete;
  AudioChannel& operator=(const AudioChannel&) = delete;

  // Gain 0..1 (linear amplitude; values outside are clamped, NaN is ignored with one warning
  // per channel). Applies at once to plays in progress and to later ones. Default 1.
  void SetVolume(float volume);
  float volume() const { return volume_; }

  // Playback rate: 1 is normal, 0.5 an octave down and half speed, 2 an octave up. Clamped
  // to [kMinPitch, kMaxPitch]; NaN is ignored with one warning per channel. Applies at once
  // to plays in progress and to later ones. Default 1.
  void SetPitch(float pitch);
  float pitch() const { return pitch_; }

  // Tempo with the pitch kept: 0.5 plays a song at half speed in its own key. Clamped to
  // [kMinTempo, kMaxTempo]; NaN is ignored. Applies to streamed songs (a song's clip
  // time then advances `tempo` seconds per second, times the pitch); a short clip held
  // whole (an effect) plays at 1. Applies at once to plays in progress. Default 1.
  void SetTempo(float tempo);
  float tempo() const { return tempo_; }

  // Starts `clip` from its beginning, once, at the channel's volume times `volumeScale`
  // (0..1), without stopping plays already sounding on this channel. When
  // kMaxPlaysPerChannel plays sound already, the oldest is cut off. The empty clip plays
  // nothing and logs nothing.
  virtual void PlayOneShot(const AudioClip& clip, float volumeScale = 1.0f) = 0;

  // PlayOneShot shifted by `startSeconds` of clip time. A positive value starts the play that
  // far into the clip (at or past its end nothing plays); a negative one holds its start back
  // by that long (at pitch 1, seconds; the wait runs at the channel's pitch). A held-back
  // play counts as sounding while it waits: IsPlaying is true, PlaybackSeconds reads
  // negative, and Stop ends it. 0 is PlayOneShot exactly. NaN or infinite values play
  // nothing. The base, for channels that can neither seek nor wait (test doubles), plays
  // the clip from its start at once; the devices of the game all shift it.
  virtual void PlayOneShotFrom(const AudioClip& clip, double startSeconds,
                               float volumeScale = 1.0f) {
    (void)startSeconds;
    PlayOneShot(clip, volumeScale);
  }

  // Ends every play of this channel at once (paused ones too).
  virtual void Stop() = 0;

  // Holds every play sounding now where it stands: it falls silent, IsPlaying stays true
  // and PlaybackSeconds reads the same until Resume. A play started while paused sounds at
  // once; only the held ones wait. A second Pause does nothing.
  virtual void Pause() {}
  // Plays the held plays on from where they stood, moved by `shiftSeconds` of clip time
  // (positive: further in, as if resumed that long ago; a play moved past its end ends).
  // Resume(0) after Pause leaves PlaybackSeconds exactly where it stood. Nothing held:
  // nothing happens. The base (test doubles) does nothing.
  virtual void Resume(double shiftSeconds = 0) { (void)shiftSeconds; }
  virtual bool paused() const { return false; }

  // True while any play of this channel sounds.
  virtual bool IsPlaying() const = 0;

  // Seconds into the clip of the newest play still sounding (clip time: at pitch 0.5 it
  // advances half a second per second); nullopt when nothing plays.
  virtual std::optional<double> PlaybackSeconds() const = 0;

 protected:
  AudioChannel() = default;

  // Hand the clamped new value to the plays in progress; called before volume() / pitch()
  // change, so they still read the old value.
  virtual void ApplyVolume(float volume) = 0;
  virtual void ApplyPitch(float pitch) = 0;
  // Devices that cannot stretch (test doubles) keep playing at 1.
  virtual void ApplyTempo(float tempo) { (void)tempo; }

 private:
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  float tempo_ = 1.0f;
  bool warnedNaN_ = false;
};

enum class AudioDeviceKind {
  Real,      // the system's default output through OpenAL
  Loopback,  // OpenAL mixing into memory on request (tests)
  Silent,    // no OpenAL at all
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  virtual AudioDeviceKind kind() const = 0;

  // A new channel at volume 1, pitch 1, with nothing playing. Never null.
  virtual std::unique_ptr<AudioChannel> CreateChannel() = 0;

  // Called by the frame loop once per frame with the frame's duration in seconds. The silent
  // device moves its plays on by that much (so plays end and PlaybackSeconds advances as if
  // heard); the real and loopback devices keep their own time, and let go of the samples
  // of clips the game no longer holds.
  virtual void Advance(double seconds) { (void)seconds; }

  // The output latency the sound system reports, in seconds: how long after being mixed a
  // sample reaches the speakers. The real and loopback devices ask OpenAL
  // (AL_SOFT_source_latency); nullopt when OpenAL lacks that extension. The silent device
  // says 0; the base (test doubles) says nullopt.
  virtual std::optional<double> OutputLatencySeconds() const { return std::nullopt; }

 protected:
  AudioDevice() = default;
};

// Mixes in memory at a fixed format instead of playing: interleaved stereo float at
// kSampleRate frames per second, rendered only when asked.
class LoopbackAudioDevice : public AudioDevice {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;

  // Mixes the next `frames` frames of every channel of this device and returns them,
  // frames * kChannels floats (L R L R ...), nominally in -1..1. Time moves on by
  // frames / kSampleRate seconds: plays advance and end only through Render.
  virtual std::vector<float> Render(int frames) = 0;

  // Render as a real device's mixer does it: it waits for nothing, so a song streamed from
  // its file sounds only what its worker has queued by then (Render waits for the worker's
  // refills, so that a test hears the same whatever the machine's load).
  virtual std::vector<float> RenderWithoutWaiting(int frames) = 0;
};

// The device the game plays through: the default OpenAL output when `allowReal` and one can
// be opened, else the silent device after exactly one warning line ("no audio device: sound
// is off (...)" with the reason). Headless runs pass allowReal = false. Never null.
std::unique_ptr<AudioDevice> OpenAudioDevice(bool allowReal);
// The same, logging nothing: when the silent device is returned, `whyNot` says why (the
// caller logs it, or not when the run ends before it starts).
std::unique_ptr<AudioDevice> OpenAudioDevice(bool allowReal, std::string& whyNot);

// An OpenAL loopback device (ALC_SOFT_loopback), for tests. Returns null, logging nothing,
// when the extension or the format is unavailable; then `whyNot` (if given) says why.
std::unique_ptr<LoopbackAudioDevice> OpenLoopbackAudioDevice(std::string* whyNot = nullptr);

// The device without sound: every call succeeds, plays last as long as their clips would
// (driven by Advance). Touches no OpenAL.
std::unique_ptr<AudioDevice> MakeSilentAudioDevice();

// The clamps every channel applies; exposed so wrappers can show the value in effect.
// NaN gives 0 (volume) and 1 (pitch).
float ClampVolume(float volume);
float ClampPitch(float pitch);

}  // namespace zb
