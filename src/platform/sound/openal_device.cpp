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
#include <deque>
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

class OpenAlChannel;

// One ALC device and its context, shared by the device object and its channels so that
// either may go first. Also keeps one OpenAL buffer per clip, uploaded on its first play,
// and knows its channels, so that the device can refill the songs they stream.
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

  void AddChannel(OpenAlChannel* channel) { channels_.push_back(channel); }
  void RemoveChannel(OpenAlChannel* channel) { std::erase(channels_, channel); }
  // Tops up the queued buffers of every streamed play (context current); true when any plays.
  bool RefillStreams();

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
  std::vector<OpenAlChannel*> channels_;
};

// A song played from its file: a few short buffers queued on the source, each refilled from
// the file once OpenAL has played it, so neither the whole decoded song nor a buffer of it
// is ever held. The play's position is the clip frame where the queue's first buffer
// starts plus the source's offset into the queue.
class SongStream {
 public:
  static constexpr int kBuffers = 4;
  static constexpr double kBufferSeconds = 0.5;
  // Filled when the play starts; the rest follow on the next refills, so a start decodes
  // little in the frame that asks for it.
  static constexpr int kBuffersAtStart = 2;

  ~SongStream() {
    for (ALuint buffer : buffers_)
      if (buffer != 0) alDeleteBuffers(1, &buffer);
  }

  // A stream of `clip` from `startFrame` (context current); null when the file no longer
  // reads or OpenAL has no buffers (one line).
  static std::unique_ptr<SongStream> Open(const AudioClip& clip, int64_t startFrame) {
    auto reader = AudioFileReader::Open(clip);
    if (reader == nullptr || !reader->Seek(startFrame)) return nullptr;
    auto stream = std::unique_ptr<SongStream>(new SongStream(std::move(reader), clip));
    alGetError();
    alGenBuffers(kBuffers, stream->buffers_.data());
    if (alGetError() != AL_NO_ERROR) {
      stream->buffers_.fill(0);
      LogError("audio clip '" + clip.name() + "': OpenAL has no buffers to stream it");
      return nullptr;
    }
    stream->free_.assign(stream->buffers_.begin(), stream->buffers_.end());
    stream->queueStart_ = startFrame;
    return stream;
  }

  // Queues `silence` (a buffer of `frames` frames, owned by the play) first: a held-back start.
  void QueueSilence(ALuint source, ALuint silence, int64_t frames) {
    alSourceQueueBuffers(source, 1, &silence);
    queued_.push_back({silence, frames});
    queueStart_ -= frames;
  }

  // Unqueues the buffers OpenAL has played (the silence among them is deleted and `hold`
  // cleared) and refills up to `maxBuffers` of them from the file; a source that ran dry
  // between two refills plays on. Context current.
  void Refill(ALuint source, ALuint& hold, int maxBuffers, bool held) {
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !queued_.empty(); --processed) {
      ALuint done = 0;
      alSourceUnqueueBuffers(source, 1, &done);
      queueStart_ += queued_.front().frames;
      queued_.pop_front();
      if (done == hold && hold != 0) {
        alDeleteBuffers(1, &hold);
        hold = 0;
      } else {
        free_.push_back(done);
      }
    }
    for (int n = 0; n < maxBuffers && !free_.empty(); ++n) {
      const int64_t got = reader_->Read(chunk_);
      if (got <= 0) break;
      const ALuint buffer = free_.back();
      free_.pop_back();
      alBufferData(buffer, format_, chunk_.data(),
                   static_cast<ALsizei>(got * channels_ * static_cast<int64_t>(sizeof(int16_t))),
                   sampleRate_);
      alSourceQueueBuffers(source, 1, &buffer);
      queued_.push_back({buffer, got});
    }
    if (!held && !queued_.empty()) {
      ALint state = AL_STOPPED;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      if (state == AL_STOPPED) alSourcePlay(source);
    }
  }

  // Moves the play to clip frame `frame` (source stopped, context current): the queue is
  // emptied and filled again from there.
  bool Restart(ALuint source, ALuint& hold, int64_t frame) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    for (const Queued& q : queued_)
      if (q.buffer != hold) free_.push_back(q.buffer);
    queued_.clear();
    if (hold != 0) alDeleteBuffers(1, &hold);
    hold = 0;
    if (!reader_->Seek(frame)) return false;
    queueStart_ = frame;
    Refill(source, hold, kBuffers, /*held=*/true);
    return true;
  }

  // The clip frame the source stands at (negative inside a held-back start's silence).
  int64_t PositionFrames(ALuint source) const {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {  // ran dry: it stands at the end of what it played
      ALint processed = 0;
      alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
      int64_t played = 0;
      for (size_t i = 0; i < queued_.size() && static_cast<ALint>(i) < processed; ++i)
        played += queued_[i].frames;
      return queueStart_ + played;
    }
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return queueStart_ + offset;
  }
  int64_t queueStart() const { return queueStart_; }
  int64_t QueuedFrames() const {
    int64_t frames = 0;
    for (const Queued& q : queued_) frames += q.frames;
    return frames;
  }
  // True once the file has been read to the clip's end: a stopped source has ended then.
  bool readToEnd() const { return reader_->position() >= end_; }

 private:
  struct Queued {
    ALuint buffer;
    int64_t frames;
  };

  SongStream(std::unique_ptr<AudioFileReader> reader, const AudioClip& clip)
      : reader_(std::move(reader)),
        format_(clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16),
        channels_(clip.channels()),
        sampleRate_(clip.sampleRate()),
        end_(clip.frames()),
        chunk_(static_cast<size_t>(std::lround(kBufferSeconds * clip.sampleRate())) *
               static_cast<size_t>(clip.channels())) {}

  std::unique_ptr<AudioFileReader> reader_;
  ALenum format_;
  int channels_;
  int sampleRate_;
  int64_t end_;
  std::vector<int16_t> chunk_;  // one buffer's samples, reused
  std::array<ALuint, kBuffers> buffers_{};
  std::vector<ALuint> free_;   // buffers not on the source's queue
  std::deque<Queued> queued_;  // the source's queue, in order
  int64_t queueStart_ = 0;     // clip frame where the queue's first buffer starts
};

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
      alSourceStop(play.source);
      alDeleteSources(1, &play.source);  // detaches the queue, so its buffers may go
      if (play.hold != 0) alDeleteBuffers(1, &play.hold);
      play.stream.reset();
    }
    context_->RemoveChannel(this);
  }

  // Tops up the streamed plays' queues (context current); true when any of them sounds.
  bool RefillStreams() {
    bool any = false;
    for (Play& play : plays_) {
      if (play.stream == nullptr) continue;
      if (!Sounding(play)) {
        Release(play);  // the song ended: its buffers and its file go
        continue;
      }
      play.stream->Refill(play.source, play.hold, SongStream::kBuffers, play.held);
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
      // A stream that ran dry plays on first, so that it pauses where it stands.
      if (play.stream != nullptr)
        play.stream->Refill(play.source, play.hold, SongStream::kBuffers, /*held=*/false);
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
      if (play.stream != nullptr) {
        if (shift != 0 && !ShiftStream(play, shift)) continue;
        alSourcePlay(play.source);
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
      raw = static_cast<double>(newest->stream->PositionFrames(newest->source)) /
            newest->pcm->sampleRate;
    } else {
      ALint sampleOffset = 0;
      alGetSourcei(newest->source, AL_SAMPLE_OFFSET, &sampleOffset);
      raw = static_cast<double>(sampleOffset - newest->holdFrames) / newest->pcm->sampleRate;
    }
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
    ALint state = AL_STOPPED;
    alGetSourcei(play.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
    // A stream that ran dry before its end sounds on at the next refill.
    return state == AL_STOPPED && play.stream != nullptr && !play.stream->readToEnd();
  }

  // Starts a streamed play of `clip` at `seekFrames`, after `holdFrames` of silence.
  void StartStream(const AudioClip& clip, int64_t seekFrames, int64_t holdFrames,
                   float volumeScale) {
    clip.ReleaseSamples();  // the file serves from now on
    Play* play = PickPlay();
    if (play == nullptr) return;
    alSourceStop(play->source);
    DropHold(*play);
    play->pcm.reset();
    std::unique_ptr<SongStream> stream = SongStream::Open(clip, seekFrames);
    if (stream == nullptr) return;
    if (holdFrames > 0) {
      const ALuint hold = AlContext::MakeSilence(clip.channels(), clip.sampleRate(), holdFrames);
      if (hold == 0) {
        LogError("audio clip '" + clip.name() + "': OpenAL has no buffer for its delayed start");
        return;
      }
      stream->QueueSilence(play->source, hold, holdFrames);
      play->hold = hold;
      play->holdFrames = holdFrames;
    }
    stream->Refill(play->source, play->hold, SongStream::kBuffersAtStart, /*held=*/true);
    play->stream = std::move(stream);
    play->pcm = clip.pcm();
    play->scale = ClampVolume(volumeScale);
    play->serial = nextSerial_++;
    alSourcef(play->source, AL_GAIN, volume() * play->scale);
    alSourcef(play->source, AL_PITCH, pitch());
    alSourcePlay(play->source);
  }

  // Moves a held streamed play by `shift` seconds of clip time: within what is queued the
  // source's offset moves, beyond it the stream starts again from the file. False when
  // the play ended (moved past its end, or the file failed).
  bool ShiftStream(Play& play, double shift) {
    SongStream& stream = *play.stream;
    const int64_t now = stream.PositionFrames(play.source);
    const int64_t earliest = std::min<int64_t>(stream.queueStart(), 0);
    const int64_t moved =
        std::max<int64_t>(earliest, now + std::llround(shift * play.pcm->sampleRate));
    if (moved >= play.pcm->frames) {
      Release(play);
      return false;
    }
    const int64_t intoQueue = moved - stream.queueStart();
    if (intoQueue >= 0 && intoQueue < stream.QueuedFrames()) {
      alSourcei(play.source, AL_SAMPLE_OFFSET, static_cast<ALint>(intoQueue));
      return true;
    }
    if (!stream.Restart(play.source, play.hold, std::max<int64_t>(moved, 0))) {
      Release(play);
      return false;
    }
    return true;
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

bool AlContext::RefillStreams() {
  bool any = false;
  for (OpenAlChannel* channel : channels_) any = channel->RefillStreams() || any;
  return any;
}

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
  // Once a frame: the songs streaming get their played buffers back, filled again.
  void Advance(double) override {
    context_->MakeCurrent();
    context_->DropBuffersOfGoneClips();
    context_->RefillStreams();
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
  // While a song streams, the mix is rendered in slices with a refill between them, as the
  // real device's frames would refill it while it plays.
  std::vector<float> Render(int frames) override {
    if (frames <= 0) return {};
    std::vector<float> out(static_cast<size_t>(frames) * kChannels);
    context_->MakeCurrent();
    if (!context_->RefillStreams()) {
      render_(context_->device(), out.data(), frames);
      return out;
    }
    for (int done = 0; done < frames;) {
      const int slice = std::min(kSliceFrames, frames - done);
      render_(context_->device(), out.data() + static_cast<size_t>(done) * kChannels, slice);
      done += slice;
      context_->RefillStreams();
    }
    return out;
  }

 private:
  static constexpr int kSliceFrames = 2048;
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
