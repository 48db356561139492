// The OpenAL devices: the system's default output and the loopback device used by tests.
// Both mix through one context each (openal_context.h); channels own a small pool of OpenAL
// sources, and a song plays through a stream of its own (song_stream.h).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/sound/alsa_messages.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/openal_context.h"
#include "platform/sound/position_estimate.h"
#include "platform/sound/song_stream.h"

namespace zb {

class OpenAlChannel final : public AudioChannel {
 public:
  // `realTime`: the device plays as time goes by (not a loopback device, which mixes only
  // when asked), so a position between its mixes can be estimated.
  OpenAlChannel(std::shared_ptr<AlContext> context, bool realTime)
      : context_(std::move(context)), realTime_(realTime) {
    context_->AddChannel(this);
  }

  ~OpenAlChannel() override {
    context_->MakeCurrent();
    for (Play& play : plays_) {
      if (play.source == 0) continue;
      play.stream.reset();  // its worker stops and joins before the source goes
      alSourceStop(play.source);
      alDeleteSources(1, &play.source);  // detaches the queue, so its buffers may go
      if (play.hold != 0) alDeleteBuffers(1, &play.hold);
    }
    context_->RemoveChannel(this);
  }

  // Lets go of the songs that ended (their buffers, file and worker) and, for `settle` or
  // a stream without a worker, waits for each streamed play's refill (context current).
  // True when any song still sounds.
  bool ServiceStreams(bool settle) {
    bool any = false;
    for (Play& play : plays_) {
      if (play.stream == nullptr) continue;
      if (!Sounding(play)) {
        Release(play);
        continue;
      }
      if (settle || !play.stream->threaded()) play.stream->Settle();
      any = true;
    }
    return any;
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
    if (clip.streamed()) {
      StartStream(clip, seekFrames, holdFrames, volumeScale);
      return;
    }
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
      if (play.stream != nullptr) {
        play.stream->Pause();
      } else {
        alSourcePause(play.source);
      }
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
      if (play.stream != nullptr) {
        ResumeStream(play, shift);
        continue;
      }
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
    double raw = 0;
    if (newest->stream != nullptr) {
      const SongStream::Position at = newest->stream->Where();
      raw = static_cast<double>(at.frame) / newest->pcm->sampleRate;
      // A song not yet begun (its first chunk still being read) or run dry stands still:
      // no estimate may carry it on.
      if (!at.moving) {
        estimate_.Forget();
        return raw;
      }
    } else {
      ALint sampleOffset = 0;
      alGetSourcei(newest->source, AL_SAMPLE_OFFSET, &sampleOffset);
      raw = static_cast<double>(sampleOffset - newest->holdFrames) / newest->pcm->sampleRate;
    }
    if (!realTime_ || newest->held) return raw;  // a held play stands where it was paused
    // A stretched song's clock runs at its tempo too.
    const float rate = newest->stream != nullptr ? pitch() * tempo() : pitch();
    return estimate_.Update(newest->serial, rate, raw, std::chrono::steady_clock::now());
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

  // The songs stretch on their workers; an effect held whole plays as it is.
  void ApplyTempo(float tempo) override {
    context_->MakeCurrent();
    for (const Play& play : plays_)
      if (play.stream != nullptr) play.stream->SetTempo(tempo);
    estimate_.Forget();
    if (!realTime_)
      for (const Play& play : plays_)
        if (play.stream != nullptr) play.stream->Settle();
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
    std::unique_ptr<SongStream> stream;   // set while a song plays from its file
  };

  // Detaches every buffer of a stopped source and deletes its silence and its stream, if any.
  static void DropHold(Play& play) {
    alSourcei(play.source, AL_BUFFER, 0);
    if (play.hold != 0) alDeleteBuffers(1, &play.hold);
    play.hold = 0;
    play.holdFrames = 0;
    play.held = false;
    play.stream.reset();
  }

  static bool Sounding(const Play& play) {
    if (play.source == 0 || play.pcm == nullptr) return false;
    if (play.held) return true;
    if (play.stream != nullptr) return play.stream->Sounding();
    ALint state = AL_STOPPED;
    alGetSourcei(play.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }

  // Starts a streamed play of `clip` at `seekFrames`, after `holdFrames` of silence. The
  // file is opened and read by the stream's worker: nothing here touches the disk.
  void StartStream(const AudioClip& clip, int64_t seekFrames, int64_t holdFrames,
                   float volumeScale) {
    clip.ReleaseSamples();  // the file serves from now on
    Play* play = PickPlay();
    if (play == nullptr) return;
    Release(*play);
    play->scale = ClampVolume(volumeScale);
    alSourcef(play->source, AL_GAIN, volume() * play->scale);
    alSourcef(play->source, AL_PITCH, pitch());
    play->stream =
        SongStream::Start(clip, play->source, seekFrames, holdFrames, context_->threadContext(),
                          tempo());
    if (play->stream == nullptr) return;
    play->pcm = clip.pcm();
    play->serial = nextSerial_++;
    if (!realTime_) play->stream->Settle();  // the loopback hears it as soon as it is asked
  }

  // Plays a held streamed play on, moved by `shift` seconds of clip time; a move past its
  // end ends it.
  void ResumeStream(Play& play, double shift) {
    SongStream& stream = *play.stream;
    std::optional<int64_t> frame;
    if (shift != 0) {
      const int64_t earliest = std::min<int64_t>(stream.queueStart(), 0);
      const int64_t moved = std::max<int64_t>(
          earliest, stream.Where().frame + std::llround(shift * play.pcm->sampleRate));
      if (moved >= play.pcm->frames) {
        Release(play);
        return;
      }
      frame = moved;
    }
    stream.Resume(frame);
  }

  // Detaches the buffer before dropping the clip, so the context may delete that buffer.
  static void Release(Play& play) {
    if (play.source == 0) return;
    play.stream.reset();  // its worker stops and joins first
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

bool AlContext::ServiceStreams(bool settle) {
  bool any = false;
  for (OpenAlChannel* channel : channels_) any = channel->ServiceStreams(settle) || any;
  return any;
}

namespace {

// What the real and the loopback device share: channels on their context, its output
// latency, and the once-a-frame service. `realTime`: the device plays as time goes by.
template <class Device, bool realTime>
class OpenAlDevice : public Device {
 public:
  explicit OpenAlDevice(std::shared_ptr<AlContext> context) : context_(std::move(context)) {}
  std::unique_ptr<AudioChannel> CreateChannel() override {
    return std::make_unique<OpenAlChannel>(context_, realTime);
  }
  std::optional<double> OutputLatencySeconds() const override {
    return context_->OutputLatencySeconds();
  }
  // Once a frame: the songs that ended let go of their buffers (their workers refill the
  // rest on their own).
  void Advance(double) override {
    context_->MakeCurrent();
    context_->DropBuffersOfGoneClips();
    context_->ServiceStreams(/*settle=*/false);
  }

 protected:
  std::shared_ptr<AlContext> context_;
};

class RealAudioDevice final : public OpenAlDevice<AudioDevice, /*realTime=*/true> {
 public:
  using OpenAlDevice::OpenAlDevice;
  AudioDeviceKind kind() const override { return AudioDeviceKind::Real; }
};

class OpenAlLoopbackDevice final : public OpenAlDevice<LoopbackAudioDevice, /*realTime=*/false> {
 public:
  OpenAlLoopbackDevice(std::shared_ptr<AlContext> context, LPALCRENDERSAMPLESSOFT render)
      : OpenAlDevice(std::move(context)), render_(render) {}
  AudioDeviceKind kind() const override { return AudioDeviceKind::Loopback; }
  std::vector<float> RenderWithoutWaiting(int frames) override {
    if (frames <= 0) return {};
    std::vector<float> out(static_cast<size_t>(frames) * kChannels);
    context_->MakeCurrent();
    render_(context_->device(), out.data(), frames);
    return out;
  }
  // While a song streams, the mix is rendered in slices, each after the stream's worker has
  // refilled what the last one played, as it would keep up with a real device's mixing.
  std::vector<float> Render(int frames) override {
    if (frames <= 0) return {};
    std::vector<float> out(static_cast<size_t>(frames) * kChannels);
    context_->MakeCurrent();
    if (!context_->ServiceStreams(/*settle=*/true)) {
      render_(context_->device(), out.data(), frames);
      return out;
    }
    for (int done = 0; done < frames;) {
      const int slice = std::min(kSliceFrames, frames - done);
      render_(context_->device(), out.data() + static_cast<size_t>(done) * kChannels, slice);
      done += slice;
      context_->ServiceStreams(/*settle=*/true);
    }
    return out;
  }

 private:
  static constexpr int kSliceFrames = 2048;
  LPALCRENDERSAMPLESSOFT render_;
};

// Opens the default output; null with the reason in `whyNot` when there is none.
std::unique_ptr<AudioDevice> OpenRealAudioDevice(std::string& whyNot) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) {
    whyNot = "OpenAL could not open the default output device";
    return nullptr;
  }
  // The game plays no effects (no reverb, no echo): voices without effect sends take
  // less of OpenAL's memory.
  const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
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
                               ALC_MAX_AUXILIARY_SENDS,
                               0,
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

std::unique_ptr<AudioDevice> OpenAudioDevice(bool allowReal, std::string& whyNot) {
  whyNot = "this run is without sound";
  if (allowReal) {
    // OpenAL Soft logs its own failures to stderr; the caller's one line says what matters.
    setenv("ALSOFT_LOGLEVEL", "0", /*overwrite=*/0);
    SilenceAlsaMessages();  // and so does ALSA's library, before OpenAL tries it
    if (auto real = OpenRealAudioDevice(whyNot)) {
      whyNot.clear();
      return real;
    }
  }
  return MakeSilentAudioDevice();
}

std::unique_ptr<AudioDevice> OpenAudioDevice(bool allowReal) {
  std::string whyNot;
  auto device = OpenAudioDevice(allowReal, whyNot);
  if (!whyNot.empty()) LogWarning("no audio device: sound is off (" + whyNot + ")");
  return device;
}

}  // namespace zb
