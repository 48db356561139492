// The OpenAL devices: the system's default output and the loopback device used by tests.
// Both mix through one context each; channels own a small pool of OpenAL sources.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/position_estimate.h"

namespace zb {
namespace {

std::string AlcErrorText(ALCdevice* device) {
  const ALCenum err = alcGetError(device);
  const ALCchar* text = alcGetString(device, err);
  return text ? text : "ALC error " + std::to_string(err);
}

// One ALC device and its context, shared by the device object and its channels so that
// either may go first. Also keeps one OpenAL buffer per clip, uploaded on its first play.
class AlContext {
 public:
  AlContext(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}

  ~AlContext() {
    MakeCurrent();
    for (auto& [key, cached] : buffers_) {
      if (cached.buffer != 0) alDeleteBuffers(1, &cached.buffer);
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  AlContext(const AlContext&) = delete;
  AlContext& operator=(const AlContext&) = delete;

  ALCdevice* device() const { return device_; }

  // The AL calls act on the process's current context; several devices (a test's loopback
  // next to another) take turns.
  void MakeCurrent() const {
    if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
  }

  // The buffer holding `clip` (context current), or 0 when OpenAL refused it (logged once
  // per clip). Callers must keep clip.pcm() alive while a source has the buffer attached:
  // buffers of clips nobody holds any more are deleted here. Once OpenAL holds the samples
  // the clip lets its own copy go (AudioClip::ReleaseSamples), so a song is held once.
  ALuint BufferFor(const AudioClip& clip) {
    DropBuffersOfGoneClips();
    // Keys stay unique while their entry lives (the weak_ptr pins the clip's allocation).
    const AudioPcm* key = clip.pcm().get();
    if (auto it = buffers_.find(key); it != buffers_.end()) return it->second.buffer;

    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() == AL_NO_ERROR) {
      const ALenum format = clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
      // Released by an upload to another device (tests run two side by side): read again.
      const std::vector<int16_t> again =
          clip.samplesReleased() ? clip.SamplesAgain() : std::vector<int16_t>();
      const auto samples =
          clip.samplesReleased() ? std::span<const int16_t>(again) : clip.samples();
      if (!samples.empty())
        alBufferData(buffer, format, samples.data(), static_cast<ALsizei>(samples.size_bytes()),
                     clip.sampleRate());
      if (const ALenum err = alGetError(); err != AL_NO_ERROR || samples.empty()) {
        alDeleteBuffers(1, &buffer);
        buffer = 0;
        if (!samples.empty())
          LogError("audio clip '" + clip.name() + "': OpenAL refused its samples (" +
                   AlErrorText(err) + ")");
      } else {
        clip.ReleaseSamples();
      }
    } else {
      buffer = 0;
      LogError("audio clip '" + clip.name() + "': OpenAL has no buffer for it");
    }
    buffers_.emplace(key, CachedBuffer{clip.pcm(), buffer});
    return buffer;
  }

  // Deletes the buffers of clips nobody holds any more (context current): a level's song
  // goes from OpenAL's memory once the game has let it go.
  void DropBuffersOfGoneClips() {
    std::erase_if(buffers_, [](auto& entry) {
      if (!entry.second.pcm.expired()) return false;
      if (entry.second.buffer != 0) alDeleteBuffers(1, &entry.second.buffer);
      return true;
    });
  }

  // A buffer of `frames` frames of silence in the given layout (context current), or 0 when
  // OpenAL refused it. The caller deletes it. A held-back play queues it before its clip.
  static ALuint MakeSilence(int channels, int sampleRate, int64_t frames) {
    const std::vector<int16_t> zeros(static_cast<size_t>(frames) * static_cast<size_t>(channels),
                                     0);
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, zeros.data(),
                 static_cast<ALsizei>(zeros.size() * sizeof(int16_t)), sampleRate);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      return 0;
    }
    return buffer;
  }

  // The device's output latency as OpenAL reports it for a source (AL_SOFT_source_latency),
  // in seconds; nullopt without the extension. The figure is the device's, so a fresh idle
  // source serves.
  std::optional<double> OutputLatencySeconds() const {
    MakeCurrent();
    if (alIsExtensionPresent("AL_SOFT_source_latency") != AL_TRUE) return std::nullopt;
    auto getSourcedv = reinterpret_cast<LPALGETSOURCEDVSOFT>(alGetProcAddress("alGetSourcedvSOFT"));
    if (getSourcedv == nullptr) return std::nullopt;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return std::nullopt;
    ALdouble offsetAndLatency[2] = {0, 0};
    getSourcedv(source, AL_SEC_OFFSET_LATENCY_SOFT, offsetAndLatency);
    const ALenum err = alGetError();
    alDeleteSources(1, &source);
    if (err != AL_NO_ERROR || !std::isfinite(offsetAndLatency[1])) return std::nullopt;
    return offsetAndLatency[1];
  }

  static std::string AlErrorText(ALenum err) {
    const ALchar* text = alGetString(err);
    return text ? text : "AL error " + std::to_string(err);
  }

 private:
  struct CachedBuffer {
    std::weak_ptr<const AudioPcm> pcm;
    ALuint buffer;  // 0: OpenAL refused this clip
  };

  ALCdevice* device_;
  ALCcontext* context_;
  std::map<const AudioPcm*, CachedBuffer> buffers_;
};

class OpenAlChannel final : public AudioChannel {
 public:
  // `realTime`: the device plays as time goes by (not a loopback device, which mixes only
  // when asked), so a position between its mixes can be estimated.
  OpenAlChannel(std::shared_ptr<AlContext> context, bool realTime)
      : context_(std::move(context)), realTime_(realTime) {}

  ~OpenAlChannel() override {
    context_->MakeCurrent();
    for (Play& play : plays_) {
      if (play.source == 0) continue;
      alSourceStop(play.source);
      alDeleteSources(1, &play.source);
      if (play.hold != 0) alDeleteBuffers(1, &play.hold);
    }
  }

  void PlayOneShot(const AudioClip& clip, float volumeScale) override {
    PlayOneShotFrom(clip, 0.0, volumeScale);
  }

  // A seek sets the sample offset before the play starts; a held-back start queues a buffer
  // of silence of that length before the clip, so OpenAL times the wait to the sample.
  void PlayOneShotFrom(const AudioClip& clip, double startSeconds, float volumeScale) override {
    if (clip.empty() || !std::isfinite(startSeconds)) return;
    const double rate = clip.sampleRate();
    const int64_t seekFrames = startSeconds > 0 ? std::llround(startSeconds * rate) : 0;
    const int64_t holdFrames = startSeconds < 0 ? std::llround(-startSeconds * rate) : 0;
    if (seekFrames >= clip.frames() || holdFrames > kMaxHoldSeconds * clip.sampleRate()) return;
    context_->MakeCurrent();
    const ALuint buffer = context_->BufferFor(clip);
    if (buffer == 0) return;
    Play* play = PickPlay();
    if (play == nullptr) return;

    alSourceStop(play->source);
    DropHold(*play);
    if (holdFrames > 0) {
      const ALuint hold = AlContext::MakeSilence(clip.channels(), clip.sampleRate(), holdFrames);
      if (hold == 0) {
        LogError("audio clip '" + clip.name() + "': OpenAL has no buffer for its delayed start");
        return;
      }
      const ALuint queue[2] = {hold, buffer};
      alSourceQueueBuffers(play->source, 2, queue);
      play->hold = hold;
      play->holdFrames = holdFrames;
    } else {
      alSourcei(play->source, AL_BUFFER, static_cast<ALint>(buffer));
      if (seekFrames > 0) alSourcei(play->source, AL_SAMPLE_OFFSET, static_cast<ALint>(seekFrames));
    }
    play->pcm = clip.pcm();
    play->scale = ClampVolume(volumeScale);
    play->serial = nextSerial_++;
    alSourcef(play->source, AL_GAIN, volume() * play->scale);
    alSourcef(play->source, AL_PITCH, pitch());
    alSourcePlay(play->source);
  }

  void Stop() override {
    context_->MakeCurrent();
    for (Play& play : plays_) Release(play);
  }

  void Pause() override {
    context_->MakeCurrent();
    for (Play& play : plays_) {
      if (play.held || !Sounding(play)) continue;
      alSourcePause(play.source);
      play.held = true;
    }
    estimate_.Forget();
  }

  // A shifted resume sets the offset on the paused source (over the whole queue, the
  // silence of a held-back start first), then plays on from there.
  void Resume(double shiftSeconds) override {
    context_->MakeCurrent();
    const double shift = std::isfinite(shiftSeconds) ? shiftSeconds : 0.0;
    for (Play& play : plays_) {
      if (!play.held) continue;
      play.held = false;
      if (play.source == 0 || play.pcm == nullptr) continue;
      if (shift != 0) {
        ALint offset = 0;
        alGetSourcei(play.source, AL_SAMPLE_OFFSET, &offset);
        const int64_t total = play.pcm->frames + play.holdFrames;
        const int64_t moved =
            std::max<int64_t>(0, offset + std::llround(shift * play.pcm->sampleRate));
        if (moved >= total) {
          Release(play);
          continue;
        }
        alSourcei(play.source, AL_SAMPLE_OFFSET, static_cast<ALint>(moved));
      }
      alSourcePlay(play.source);
    }
    estimate_.Forget();
  }

  bool paused() const override {
    for (const Play& play : plays_)
      if (play.held) return true;
    return false;
  }

  bool IsPlaying() const override {
    context_->MakeCurrent();
    for (const Play& play : plays_) {
      if (Sounding(play)) return true;
    }
    return false;
  }

  std::optional<double> PlaybackSeconds() const override {
    context_->MakeCurrent();
    const Play* newest = nullptr;
    for (const Play& play : plays_) {
      if (Sounding(play) && (newest == nullptr || play.serial > newest->serial)) newest = &play;
    }
    if (newest == nullptr) return std::nullopt;
    // A queued play's offset runs over the whole queue, the silence first.
    ALint sampleOffset = 0;
    alGetSourcei(newest->source, AL_SAMPLE_OFFSET, &sampleOffset);
    const double raw =
        static_cast<double>(sampleOffset - newest->holdFrames) / newest->pcm->sampleRate;
    if (!realTime_ || newest->held) return raw;  // a held play stands where it was paused
    return estimate_.Update(newest->serial, pitch(), raw, std::chrono::steady_clock::now());
  }

 protected:
  void ApplyVolume(float volume) override {
    context_->MakeCurrent();
    for (const Play& play : plays_) {
      if (play.source != 0) alSourcef(play.source, AL_GAIN, volume * play.scale);
    }
  }

  void ApplyPitch(float pitch) override {
    context_->MakeCurrent();
    for (const Play& play : plays_) {
      if (play.source != 0) alSourcef(play.source, AL_PITCH, pitch);
    }
  }

 private:
  // The longest held-back start a play takes (a longer one plays nothing): the silence is
  // a buffer of its own.
  static constexpr int64_t kMaxHoldSeconds = 10;

  struct Play {
    ALuint source = 0;                    // 0 until first needed
    std::shared_ptr<const AudioPcm> pcm;  // keeps the attached buffer's clip alive
    float scale = 1.0f;                   // volumeScale of this play
    uint64_t serial = 0;                  // start order; larger is newer
    ALuint hold = 0;                      // the silence queued before a held-back start
    int64_t holdFrames = 0;               // its length in frames
    bool held = false;                    // paused by Pause, waiting for Resume
  };

  // Detaches every buffer of a stopped source and deletes its silence, if any.
  static void DropHold(Play& play) {
    alSourcei(play.source, AL_BUFFER, 0);
    if (play.hold != 0) alDeleteBuffers(1, &play.hold);
    play.hold = 0;
    play.holdFrames = 0;
    play.held = false;
  }

  static bool Sounding(const Play& play) {
    if (play.source == 0 || play.pcm == nullptr) return false;
    if (play.held) return true;
    ALint state = AL_STOPPED;
    alGetSourcei(play.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }

  // Detaches the buffer before dropping the clip, so the context may delete that buffer.
  static void Release(Play& play) {
    if (play.source == 0) return;
    alSourceStop(play.source);
    DropHold(play);
    play.pcm.reset();
  }

  // A finished play to reuse, else a new source, else the oldest play (cut off).
  Play* PickPlay() {
    for (Play& play : plays_) {
      if (play.source != 0 && !Sounding(play)) return &play;
    }
    for (Play& play : plays_) {
      if (play.source != 0) continue;
      alGetError();
      alGenSources(1, &play.source);
      if (alGetError() != AL_NO_ERROR) {
        play.source = 0;
        if (!warnedNoSource_) {
          LogWarning("audio channel: OpenAL has no more sources; a new play cuts off an older one");
        }
        warnedNoSource_ = true;
        break;
      }
      // Plain stereo playback: no position, no distance fading.
      alSourcei(play.source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(play.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
      alSourcef(play.source, AL_ROLLOFF_FACTOR, 0.0f);
      alSourcei(play.source, AL_LOOPING, AL_FALSE);
      return &play;
    }
    Play* oldest = nullptr;
    for (Play& play : plays_) {
      if (play.source != 0 && (oldest == nullptr || play.serial < oldest->serial)) oldest = &play;
    }
    return oldest;
  }

  std::shared_ptr<AlContext> context_;
  bool realTime_;
  mutable PositionEstimate estimate_;
  std::array<Play, kMaxPlaysPerChannel> plays_;
  uint64_t nextSerial_ = 1;
  bool warnedNoSource_ = false;
};

class RealAudioDevice final : public AudioDevice {
 public:
  explicit RealAudioDevice(std::shared_ptr<AlContext> context) : context_(std::move(context)) {}
  AudioDeviceKind kind() const override { return AudioDeviceKind::Real; }
  std::unique_ptr<AudioChannel> CreateChannel() override {
    return std::make_unique<OpenAlChannel>(context_, /*realTime=*/true);
  }
  std::optional<double> OutputLatencySeconds() const override {
    return context_->OutputLatencySeconds();
  }
  void Advance(double) override {
    context_->MakeCurrent();
    context_->DropBuffersOfGoneClips();
  }

 private:
  std::shared_ptr<AlContext> context_;
};

class OpenAlLoopbackDevice final : public LoopbackAudioDevice {
 public:
  OpenAlLoopbackDevice(std::shared_ptr<AlContext> context, LPALCRENDERSAMPLESSOFT render)
      : context_(std::move(context)), render_(render) {}
  AudioDeviceKind kind() const override { return AudioDeviceKind::Loopback; }
  std::unique_ptr<AudioChannel> CreateChannel() override {
    return std::make_unique<OpenAlChannel>(context_, /*realTime=*/false);
  }
  std::optional<double> OutputLatencySeconds() const override {
    return context_->OutputLatencySeconds();
  }
  void Advance(double) override {
    context_->MakeCurrent();
    context_->DropBuffersOfGoneClips();
  }
  std::vector<float> Render(int frames) override {
    if (frames <= 0) return {};
    std::vector<float> out(static_cast<size_t>(frames) * kChannels);
    context_->MakeCurrent();
    render_(context_->device(), out.data(), frames);
    return out;
  }

 private:
  std::shared_ptr<AlContext> context_;
  LPALCRENDERSAMPLESSOFT render_;
};

// Opens the default output; null with the reason in `whyNot` when there is none.
std::unique_ptr<AudioDevice> OpenRealAudioDevice(std::string& whyNot) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) {
    whyNot = "OpenAL could not open the default output device";
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (context == nullptr) {
    whyNot = "OpenAL could not make a context on '" +
             std::string(alcGetString(device, ALC_DEVICE_SPECIFIER)) + "': " + AlcErrorText(device);
    alcCloseDevice(device);
    return nullptr;
  }
  return std::make_unique<RealAudioDevice>(std::make_shared<AlContext>(device, context));
}

}  // namespace

std::unique_ptr<LoopbackAudioDevice> OpenLoopbackAudioDevice(std::string* whyNot) {
  auto fail = [whyNot](std::string reason) {
    if (whyNot != nullptr) *whyNot = std::move(reason);
    return nullptr;
  };
  if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
    return fail("OpenAL has no ALC_SOFT_loopback extension");
  }
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto render =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (open == nullptr || supported == nullptr || render == nullptr) {
    return fail("OpenAL lists ALC_SOFT_loopback but lacks its functions");
  }
  ALCdevice* device = open(nullptr);
  if (device == nullptr) return fail("OpenAL could not open a loopback device");
  if (supported(device, LoopbackAudioDevice::kSampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) !=
      ALC_TRUE) {
    alcCloseDevice(device);
    return fail("OpenAL loopback cannot render 44100 Hz stereo float");
  }
  // Tests measure levels, so nothing may reshape the mix: no limiter, no HRTF.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               LoopbackAudioDevice::kSampleRate,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT,
                               ALC_FALSE,
                               0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr) {
    std::string reason = "OpenAL could not make a loopback context: " + AlcErrorText(device);
    alcCloseDevice(device);
    return fail(std::move(reason));
  }
  return std::make_unique<OpenAlLoopbackDevice>(std::make_shared<AlContext>(device, context),
                                                render);
}

std::unique_ptr<AudioDevice> OpenAudioDevice(bool allowReal) {
  std::string whyNot = "this run is without sound";
  if (allowReal) {
    // OpenAL Soft logs its own failures to stderr; our one line below says what matters.
    setenv("ALSOFT_LOGLEVEL", "0", /*overwrite=*/0);
    if (auto real = OpenRealAudioDevice(whyNot)) return real;
  }
  LogWarning("no audio device: sound is off (" + whyNot + ")");
  return MakeSilentAudioDevice();
}

}  // namespace zb
