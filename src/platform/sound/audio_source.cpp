/*
 * Lets game components play sound by passing their calls to a channel that Awake gets from the
 * world's audio device, and moves that device's clock once a frame. Without a channel, settings
 * are still stored but plays are dropped, not queued. Clips load through the world's cache, from a
 * folder chosen by path.
 */
#include "platform/sound/audio_source.h"

#include "platform/templates.h"

namespace zb {

void AudioSource::Awake() {
  if (AudioDevice* device = world().services().audio) {
    channel_ = device->CreateChannel();
    // Volume and pitch set before Awake reached no channel, so the new one takes the stored values
    // here.
    channel_->SetVolume(volume_);
    channel_->SetPitch(pitch_);
  }
}

void AudioSource::SetVolume(float v) {
  // volume() reports the clamped value, not the one passed in.
  volume_ = ClampVolume(v);
  if (channel_) channel_->SetVolume(volume_);
}

void AudioSource::SetPitch(float p) {
  pitch_ = p;
  if (channel_) channel_->SetPitch(p);
}

void AudioSource::SetTempo(float t) {
  tempo_ = t;
  if (channel_) channel_->SetTempo(t);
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

void AudioSource::Pause() {
  if (channel_) channel_->Pause();
}

void AudioSource::Resume(double shiftSeconds) {
  if (channel_) channel_->Resume(shiftSeconds);
}

bool AudioSource::paused() const {
  return channel_ && channel_->paused();
}

bool AudioSource::isPlaying() const {
  return channel_ && channel_->IsPlaying();
}

std::optional<double> AudioSource::PlaybackSeconds() const {
  return channel_ ? channel_->PlaybackSeconds() : std::nullopt;
}

std::filesystem::path ClipFolder(const Services& s, std::string_view path) {
  // The assets win when both folders hold the clip, and also serve when neither does.
  if (!s.playerLevels.empty() && AudioClipCache::FindFile(s.assets, path).empty() &&
      !AudioClipCache::FindFile(s.playerLevels, path).empty())
    return s.playerLevels;
  return s.assets;
}

AudioClip LoadAudioClip(World& world, std::string_view path) {
  const Services& s = world.services();
  if (!s.clips) return {};
  return s.clips->Load(ClipFolder(s, path), path);
}

void AudioClockSystem::FrameStart(World& world) {
  AudioDevice* device = world.services().audio;
  if (!device) return;
  // By the game clock's own step, so a song and the frames agree to the last bit; a frame
  // cut short by the longest frame time still plays its whole measured length.
  const FrameTime& t = world.time();
  // With rawDelta 0.5 and deltaTime 0.1 the device moves 0.5 s; a difference within 1e-6 counts as
  // rounding, and deltaTime is used.
  device->Advance(t.rawDelta > t.deltaTime + 1e-6 ? t.rawDelta : t.deltaTime);
}

void AudioClockSystem::SceneUnloaded(World& world) {
  if (AudioClipCache* clips = world.services().clips) clips->ForgetUnheld();
}

void RegisterSoundComponents() {
  ComponentRegistry::Global().Register<AudioSource>();
}

}  // namespace zb
