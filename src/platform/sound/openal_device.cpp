// The OpenAL devices: the system's default output and the loopback device used by tests.
// Both mix through one context each; channels own a small pool of OpenAL sources.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/compat/threads.h"
#include "platform/log.h"
#include "platform/sound/alsa_messages.h"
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
// and knows its channels, so that the device can let go of the songs they streamed once
// those end (and the loopback device wait for their refills).
class AlContext {
 public:
  AlContext(ALCdevice* device, ALCcontext* context)
      : device_(device),
        context_(context),
        threadContextOk_(kHaveThreads &&
                         alcIsExtensionPresent(device, "ALC_EXT_thread_local_context") ==
                             ALC_TRUE &&
                         alcGetProcAddress(nullptr, "alcSetThreadContext") != nullptr) {}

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
  // Lets go of ended songs; with `settle`, waits for every stream's refill (context
  // current). True when any song sounds.
  bool ServiceStreams(bool settle);

  // The context a stream's worker makes its own, or null when OpenAL cannot give a thread a
  // context of its own: the frame loop then refills the streams.
  ALCcontext* threadContext() const { return threadContextOk_ ? context_ : nullptr; }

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
  bool threadContextOk_;
  std::map<const AudioPcm*, CachedBuffer> buffers_;
  std::vector<OpenAlChannel*> channels_;
};

// A song played from its file: a few short buffers queued on the source, each refilled from
// the file once OpenAL has played it, so neither the whole decoded song nor a buffer of it
// is ever held.
//
// The refills are the stream's own worker thread's: it opens the file, decodes the next
// half second into a buffer OpenAL has finished with and queues it, all under the AL
// context made current for that thread alone (ALC_EXT_thread_local_context; OpenAL Soft's
// calls are safe from several threads). So the frame loop never decodes or reads the disk
// for a song, and the song plays on however long the loop sleeps. The queue itself is the
// ring of chunks decoded ahead; nothing else is held.
//
// The play's position is the clip frame where the queue's first buffer starts plus the
// source's offset into the queue. Both change together under the stream's lock, which
// every call from the frame loop takes too, so a position read never falls between an
// unqueue and its bookkeeping.
class SongStream {
 public:
  static constexpr int kBuffers = 4;
  static constexpr double kBufferSeconds = 0.5;

  // A stream of `clip` on `source` from `startFrame`, after `holdFrames` of silence (context
  // current). `threadContext` is the context for the worker, or null for no worker: the
  // frame loop then refills through Settle. Null when OpenAL has no buffers (one line); a
  // file that no longer reads is found by the worker, and the play ends (one line).
  static std::unique_ptr<SongStream> Start(const AudioClip& clip, ALuint source, int64_t startFrame,
                                           int64_t holdFrames, ALCcontext* threadContext) {
    auto stream = std::unique_ptr<SongStream>(new SongStream(clip, source, startFrame));
    alGetError();
    alGenBuffers(kBuffers, stream->buffers_.data());
    if (alGetError() != AL_NO_ERROR) {
      stream->buffers_.fill(0);
      LogError("audio clip '" + clip.name() + "': OpenAL has no buffers to stream it");
      return nullptr;
    }
    stream->free_.assign(stream->buffers_.begin(), stream->buffers_.end());
    // A source used before may be stopped with its old queue: empty and rewound, so that
    // what is queued next counts as not yet played.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alSourceRewind(source);
    if (holdFrames > 0) {
      stream->silence_ = AlContext::MakeSilence(clip.channels(), clip.sampleRate(), holdFrames);
      if (stream->silence_ == 0) {
        LogError("audio clip '" + clip.name() + "': OpenAL has no buffer for its delayed start");
        return nullptr;
      }
      alSourceQueueBuffers(source, 1, &stream->silence_);
      stream->queued_.push_back({stream->silence_, holdFrames});
      stream->queueStart_ -= holdFrames;
      alSourcePlay(source);  // the wait runs at once; the song's buffers follow it
    }
    if (threadContext != nullptr) {
      stream->worker_ = std::thread([s = stream.get(), threadContext] { s->Work(threadContext); });
    }
    return stream;
  }

  // Stops and joins the worker before the buffers go (context current).
  ~SongStream() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    for (ALuint buffer : buffers_)
      if (buffer != 0) alDeleteBuffers(1, &buffer);
    if (silence_ != 0) alDeleteBuffers(1, &silence_);
  }

  SongStream(const SongStream&) = delete;
  SongStream& operator=(const SongStream&) = delete;

  bool threaded() const { return worker_.joinable(); }

  // Waits until the stream has done all it can now: the file opened or moved, every buffer
  // OpenAL has played refilled and queued. Without a worker it does that work itself. The
  // loopback device settles before and between its mixes, so tests hear a stream exactly as
  // a real device's worker keeps it; the real device never waits.
  void Settle() {
    std::unique_lock lock(mutex_);
    if (!threaded()) {
      while (Step(lock)) {
      }
      return;
    }
    const uint64_t request = ++settleRequested_;
    wake_.notify_all();
    settled_cv_.wait(lock, [&] { return settled_ >= request; });
  }

  // Holds the play where it stands.
  void Pause() {
    std::lock_guard lock(mutex_);
    if (SourceState() == AL_PLAYING) {
      alSourcePause(source_);
    } else {
      UnqueuePlayed();  // ran dry (or not begun): it stands at the queue's start
    }
    held_ = true;
  }

  // Plays a held play on, moved to clip frame `frame` when given: within the queue of a
  // paused source the offset moves, elsewhere the queue is dropped and the worker reads
  // from there (chunks decoded ahead are discarded). `frame` is at least the queue's
  // earliest (the silence of a held-back start) and before the clip's end.
  void Resume(std::optional<int64_t> frame) {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
      if (frame) {
        const int64_t intoQueue = *frame - queueStart_;
        if (SourceState() == AL_PAUSED && intoQueue >= 0 && intoQueue < QueuedFrames()) {
          alSourcei(source_, AL_SAMPLE_OFFSET, static_cast<ALint>(intoQueue));
        } else {
          Restart(std::max<int64_t>(*frame, 0));
        }
      }
      const ALint state = SourceState();
      if (state == AL_PAUSED || (state == AL_INITIAL && !queued_.empty())) alSourcePlay(source_);
    }
    wake_.notify_all();
  }

  // The clip frame the source stands at (negative inside a held-back start's silence), and
  // whether OpenAL is playing it now (else it stands still: paused, ran dry, not begun).
  struct Position {
    int64_t frame;
    bool moving;
  };
  Position Where() const {
    std::lock_guard lock(mutex_);
    const ALint state = SourceState();
    if (state == AL_STOPPED) return {queueStart_ + QueuedFrames(), false};  // all played
    if (state == AL_INITIAL) return {queueStart_, false};
    ALint offset = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    return {queueStart_ + offset, state == AL_PLAYING};
  }
  // The first clip frame queued (the silence of a held-back start counts, negative).
  int64_t queueStart() const {
    std::lock_guard lock(mutex_);
    return queueStart_;
  }

  // False once the play has ended: everything up to the clip's end (or to where the file
  // failed) has been played.
  bool Sounding() const {
    std::lock_guard lock(mutex_);
    if (held_) return true;
    const ALint state = SourceState();
    if (state == AL_PLAYING || state == AL_PAUSED) return true;
    if (state == AL_INITIAL && !queued_.empty()) return true;  // the worker starts it
    return !exhausted_;  // ran dry, or not begun: more is coming unless the file is done
  }

 private:
  struct Queued {
    ALuint buffer;
    int64_t frames;
  };
  // A chunk is decoded in pieces, looking between them for a stop or a move, so that the
  // frame loop never waits for a whole chunk's decoding.
  static constexpr int64_t kPieceFrames = 4096;
  // How often a playing stream's worker looks for buffers OpenAL has finished: a small part
  // of the 1.5 s the other queued buffers last.
  static constexpr auto kPollInterval = std::chrono::milliseconds(50);

  SongStream(const AudioClip& clip, ALuint source, int64_t startFrame)
      : clip_(clip),
        source_(source),
        format_(clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16),
        channels_(clip.channels()),
        sampleRate_(clip.sampleRate()),
        end_(clip.frames()),
        chunkFrames_(std::lround(kBufferSeconds * clip.sampleRate())),
        queueStart_(startFrame),
        readFrom_(startFrame) {}

  void Work(ALCcontext* context) {
    auto setThreadContext = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(
        alcGetProcAddress(nullptr, "alcSetThreadContext"));
    setThreadContext(context);
    {
      std::unique_lock lock(mutex_);
      while (!stop_) {
        const uint64_t request = settleRequested_;
        if (Step(lock)) continue;
        settled_ = request;
        settled_cv_.notify_all();
        const bool wasHeld = held_;
        auto woken = [&] {
          return stop_ || settleRequested_ != request || readGeneration_ != generation_ ||
                 held_ != wasHeld;
        };
        // Paused or read to its end, nothing changes until the frame loop calls.
        if (held_ || exhausted_) {
          wake_.wait(lock, woken);
        } else {
          wake_.wait_for(lock, kPollInterval, woken);
        }
      }
    }
    reader_.reset();
    setThreadContext(nullptr);
  }

  // One piece of the stream's work (lock held on entry and exit; released while the file
  // is read). False when there was nothing to do.
  bool Step(std::unique_lock<std::mutex>& lock) {
    if (readGeneration_ != generation_) {  // opened first, or moved: go to the new place
      const uint64_t generation = generation_;
      const int64_t frame = readFrom_;
      const bool open = reader_ == nullptr && !openFailed_;
      lock.unlock();
      if (open) reader_ = AudioFileReader::Open(clip_);  // one line when it fails
      const bool there = reader_ != nullptr && reader_->Seek(frame);
      lock.lock();
      if (open && reader_ == nullptr) openFailed_ = true;  // no later move tries again
      if (generation == generation_) {
        readGeneration_ = generation;
        if (!there) exhausted_ = true;  // what is queued plays, then the play ends
      }
      return true;
    }
    bool did = UnqueuePlayed();
    if (!exhausted_ && !free_.empty() && !stop_) {
      // The buffer is the worker's until queued: it is filled without the lock, so that the
      // frame loop's calls never wait for a decode or a copy.
      const ALuint buffer = free_.back();
      free_.pop_back();
      const uint64_t generation = generation_;
      lock.unlock();
      const int64_t got = Decode(generation);
      const bool atEnd = reader_->position() >= end_;
      if (got > 0)
        alBufferData(buffer, format_, chunk_.data(),
                     static_cast<ALsizei>(got * channels_ * static_cast<int64_t>(sizeof(int16_t))),
                     sampleRate_);
      lock.lock();
      if (generation != generation_ || stop_ || got <= 0) free_.push_back(buffer);
      if (generation != generation_ || stop_) return true;  // moved meanwhile: dropped
      if (got > 0) {
        alSourceQueueBuffers(source_, 1, &buffer);
        queued_.push_back({buffer, got});
      }
      if (got < chunkFrames_ || atEnd) exhausted_ = true;  // the end, or a file that failed
      did = true;
    }
    // Not begun, or ran dry and filled again: it plays on (a held one waits for Resume).
    if (!held_ && !queued_.empty() && SourceState() == AL_INITIAL) {
      alSourcePlay(source_);
      did = true;
    }
    return did;
  }

  // Reads the next chunk into chunk_ (lock not held); stops early, returning what it has,
  // when the stream is stopped or moved.
  int64_t Decode(uint64_t generation) {
    chunk_.resize(static_cast<size_t>(chunkFrames_) * static_cast<size_t>(channels_));
    int64_t got = 0;
    while (got < chunkFrames_ && generation == generation_ && !stop_) {
      const int64_t want = std::min(kPieceFrames, chunkFrames_ - got);
      const int64_t read = reader_->Read(std::span<int16_t>(chunk_).subspan(
          static_cast<size_t>(got * channels_), static_cast<size_t>(want * channels_)));
      if (read <= 0) break;
      got += read;
    }
    return got;
  }

  // Unqueues the buffers OpenAL has played (the silence among them is deleted) and counts
  // them off the queue's start (lock held). A stopped source has played all it holds: it is
  // rewound once empty, so that buffers queued next count as not yet played.
  bool UnqueuePlayed() {
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    const bool stopped = SourceState() == AL_STOPPED;
    bool did = false;
    for (; processed > 0 && !queued_.empty(); --processed) {
      ALuint done = 0;
      alSourceUnqueueBuffers(source_, 1, &done);
      queueStart_ += queued_.front().frames;
      queued_.pop_front();
      if (done == silence_) {
        alDeleteBuffers(1, &silence_);
        silence_ = 0;
      } else {
        free_.push_back(done);
      }
      did = true;
    }
    if (stopped && queued_.empty()) alSourceRewind(source_);
    return did;
  }

  // Drops the queue and sends the worker to clip frame `frame` (lock held).
  void Restart(int64_t frame) {
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alSourceRewind(source_);
    for (const Queued& q : queued_)
      if (q.buffer != silence_) free_.push_back(q.buffer);
    queued_.clear();
    if (silence_ != 0) alDeleteBuffers(1, &silence_);
    silence_ = 0;
    queueStart_ = frame;
    readFrom_ = frame;
    exhausted_ = openFailed_;
    ++generation_;
  }

  ALint SourceState() const {
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
  }
  int64_t QueuedFrames() const {
    int64_t frames = 0;
    for (const Queued& q : queued_) frames += q.frames;
    return frames;
  }

  const AudioClip clip_;  // its name, file and layout never change
  const ALuint source_;
  const ALenum format_;
  const int channels_;
  const int sampleRate_;
  const int64_t end_;
  const int64_t chunkFrames_;

  // The worker's alone (or the frame loop's, without a worker).
  std::unique_ptr<AudioFileReader> reader_;
  std::vector<int16_t> chunk_;  // one buffer's samples, reused

  mutable std::mutex mutex_;  // guards what follows, and the source's queue
  std::condition_variable wake_;
  std::condition_variable settled_cv_;
  std::array<ALuint, kBuffers> buffers_{};
  ALuint silence_ = 0;         // the held-back start's silence while queued
  std::vector<ALuint> free_;   // buffers not on the source's queue
  std::deque<Queued> queued_;  // the source's queue, in order
  int64_t queueStart_;         // clip frame where the queue's first buffer starts
  int64_t readFrom_;           // where the file is to be read from after a move
  bool held_ = false;
  bool exhausted_ = false;   // read to the clip's end, or the file failed: nothing more comes
  bool openFailed_ = false;  // the file did not open: the play ends, however it is moved
  uint64_t settleRequested_ = 0;
  uint64_t settled_ = 0;
  // Read without the lock while decoding, to stop early; written under it.
  std::atomic<uint64_t> generation_{1};  // moves of the play; the worker reads for the newest
  uint64_t readGeneration_ = 0;          // the move the file stands at (the worker's)
  std::atomic<bool> stop_{false};
  std::thread worker_;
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
        SongStream::Start(clip, play->source, seekFrames, holdFrames, context_->threadContext());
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
  // Once a frame: the songs that ended let go of their buffers (their workers refill the
  // rest on their own).
  void Advance(double) override {
    context_->MakeCurrent();
    context_->DropBuffersOfGoneClips();
    context_->ServiceStreams(/*settle=*/false);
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
    context_->ServiceStreams(/*settle=*/false);
  }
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
