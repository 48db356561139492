#include "platform/sound/audio_source.h"

#include "platform/templates.h"

namespace zb {

void AudioSource::Awake() {
  if (AudioDevice* device = world().services().audio) {
    channel_ = device->CreateChannel();
    channel_->SetVolume(volume_);
    channel_->SetPitch(pitch_);
  }
}

void AudioSource::SetVolume(float v) {
  volume_ = ClampVolume(v);
  if (channel_) channel_->SetVolume(volume_);
}

void AudioSource::SetPitch(float p) {
  pitch_ = p;
  if (channel_) channel_->SetPitch(p);
}

void AudioSource::PlayOneShot(const AudioClip& clip) {
  if (channel_) channel_->PlayOneShot(clip);
}

void AudioSource::PlayOneShotFrom(const AudioClip& clip, double startSeconds) {
  if (channel_) channel_->PlayOneShotFrom(clip, startSeconds);
}

void AudioSource::Stop() {
  if (channel_) channel_->Stop();
}

bool AudioSource::isPlaying() const {
  return channel_ && channel_->IsPlaying();
}

std::optional<double> AudioSource::PlaybackSeconds() const {
  return channel_ ? channel_->PlaybackSeconds() : std::nullopt;
}

AudioClip LoadAudioClip(World& world, std::string_view path) {
  const Services& s = world.services();
  if (!s.clips) return {};
  return s.clips->Load(s.assets, path);
}

void AudioClockSystem::Render(World& world) {
  if (AudioDevice* device = world.services().audio) device->Advance(world.time().deltaTime);
}

void RegisterSoundComponents() {
  ComponentRegistry::Global().Register<AudioSource>();
}

}  // namespace zb
