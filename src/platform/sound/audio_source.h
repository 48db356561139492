#pragma once
// AudioSource: the component through which game code plays sound. Each source has its own
// channel on the app's audio device (services().audio), so sources are independent: the
// song source's fades and pitch leave the effect source alone. With no device every call
// is accepted and nothing sounds.
#include <memory>
#include <optional>
#include <string_view>

#include "platform/component.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_device.h"
#include "platform/world.h"

namespace zb {

class AudioSource : public Component {
  ZB_COMPONENT(AudioSource)
 public:
  // Volume 0..1 and pitch (1 normal) of every play on this source, including plays
  // already sounding.
  void SetVolume(float v);
  float volume() const { return volume_; }
  void SetPitch(float p);
  float pitch() const { return pitch_; }
  // Tempo with the pitch kept, for songs (AudioChannel::SetTempo).
  void SetTempo(float t);
  float tempo() const { return tempo_; }
  // Plays the clip once from its start; plays overlap. An empty clip is silent.
  void PlayOneShot(const AudioClip& clip);
  // PlayOneShot shifted by `startSeconds` of clip time: positive seeks into the clip,
  // negative holds the start back by that long (AudioChannel::PlayOneShotFrom).
  void PlayOneShotFrom(const AudioClip& clip, double startSeconds);
  // Ends every play of this source.
  void Stop();
  // Holds the plays sounding now where they stand, and plays them on, moved by
  // `shiftSeconds` of clip time (AudioChannel::Pause, AudioChannel::Resume).
  void Pause();
  void Resume(double shiftSeconds = 0);
  bool paused() const;
  bool isPlaying() const;
  // Seconds into the newest play still sounding (negative while a held-back start waits);
  // nullopt when nothing plays.
  std::optional<double> PlaybackSeconds() const;

  void Awake() override;
  void Fields(FieldVisitor& v) override {
    v.Field("volume", volume_);
    v.Field("pitch", pitch_);
  }

 private:
  std::unique_ptr<AudioChannel> channel_;
  float volume_ = 1;
  float pitch_ = 1;
  float tempo_ = 1;
};

// Loads a clip by path without extension ("Musics/3", "Sounds/Click") through the world's
// clip cache; the empty clip when there is no such clip or no cache.
AudioClip LoadAudioClip(World& world, std::string_view path);

// The folder a clip path is read from: the assets, or the player's levels folder when only
// it holds the clip (a player's imported song).
std::filesystem::path ClipFolder(const Services& services, std::string_view path);

// Moves the audio device's clock with the frames (the silent device keeps song time by it).
// It moves at the start of each frame, by the frame's measured duration, so that during the
// frame a song's position stands where a real device's would: at the end of the frame's span,
// having played on through a frame that stalled.
// When a scene goes, the clip cache forgets the clips nobody holds any more (a level's song
// once the level is left), so they are not kept for the rest of the run.
class AudioClockSystem : public FrameSystem {
 public:
  void FrameStart(World& world) override;
  void SceneUnloaded(World& world) override;
};

void RegisterSoundComponents();

}  // namespace zb
