#pragma once
// A song streamed from its file to an OpenAL source by a worker of its own. Used by the
// OpenAL channels (openal_device.cpp).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#ifndef ZIGBEAT_NO_STRETCH
#include <soundtouch/SoundTouch.h>
#endif

#include "platform/log.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/openal_context.h"

namespace zb {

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
//
// A tempo other than 1 (practice) stretches the song with its pitch kept: the worker passes
// what it decodes through SoundTouch and queues what comes out. Each queued buffer knows the
// clip frame it starts at and how many clip frames one of its frames stands for, so the
// play's position is still in clip frames: the song's clock, whatever its tempo.
class SongStream {
 public:
  static constexpr int kBuffers = 4;
  static constexpr double kBufferSeconds = 0.5;

  // A stream of `clip` on `source` from `startFrame`, after `holdFrames` of silence (context
  // current). `threadContext` is the context for the worker, or null for no worker: the
  // frame loop then refills through Settle. Null when OpenAL has no buffers (one line); a
  // file that no longer reads is found by the worker, and the play ends (one line).
  static std::unique_ptr<SongStream> Start(const AudioClip& clip, ALuint source, int64_t startFrame,
                                           int64_t holdFrames, ALCcontext* threadContext,
                                           float tempo = 1.0f) {
    auto stream = std::unique_ptr<SongStream>(new SongStream(clip, source, startFrame, tempo));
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
      // The wait is in clip time, and so is heard at the song's tempo.
      const int64_t heardFrames = std::max<int64_t>(1, std::llround(holdFrames / tempo));
      stream->silence_ = AlContext::MakeSilence(clip.channels(), clip.sampleRate(), heardFrames);
      if (stream->silence_ == 0) {
        LogError("audio clip '" + clip.name() + "': OpenAL has no buffer for its delayed start");
        return nullptr;
      }
      alSourceQueueBuffers(source, 1, &stream->silence_);
      stream->queueStart_ -= holdFrames;
      stream->queued_.push_back({stream->silence_, heardFrames,
                                 static_cast<double>(stream->queueStart_),
                                 static_cast<double>(holdFrames) / heardFrames});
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
        const std::optional<int64_t> intoQueue = QueueOffsetOf(*frame);
        if (SourceState() == AL_PAUSED && intoQueue) {
          alSourcei(source_, AL_SAMPLE_OFFSET, static_cast<ALint>(*intoQueue));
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
    if (state == AL_STOPPED) return {QueueEnd(), false};  // all played
    if (state == AL_INITIAL) return {queueStart_, false};
    ALint offset = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    return {ClipFrameAt(offset), state == AL_PLAYING};
  }

  // Stretches the song from where it stands now (1: as recorded). The queue decoded at the
  // old tempo is dropped and the worker reads on from the same clip frame; a held play
  // stays held. Without SoundTouch (the browser) the tempo stays 1.
  void SetTempo(float tempo) {
    {
      std::lock_guard lock(mutex_);
      if (!kCanStretch || tempo == tempo_) return;
      tempo_ = tempo;
      if (queued_.empty() && readGeneration_ != generation_) {  // not begun: read so
        readTempo_ = tempo;
        return;
      }
      const ALint state = SourceState();
      int64_t at = queueStart_;
      if (state == AL_PLAYING || state == AL_PAUSED) {
        ALint offset = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
        at = ClipFrameAt(offset);
      } else if (state == AL_STOPPED) {
        at = QueueEnd();
      }
      // The worker plays it on once refilled, unless it is held.
      Restart(std::clamp<int64_t>(at, 0, std::max<int64_t>(end_ - 1, 0)));
    }
    wake_.notify_all();
  }
  float tempo() const {
    std::lock_guard lock(mutex_);
    return tempo_;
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
    int64_t frames;    // as queued (stretched)
    double clipStart;  // the clip frame its first frame stands for
    double rate;       // clip frames per queued frame: the tempo it was stretched at
    double ClipEnd() const { return clipStart + static_cast<double>(frames) * rate; }
  };
#ifdef ZIGBEAT_NO_STRETCH
  static constexpr bool kCanStretch = false;
#else
  static constexpr bool kCanStretch = true;
#endif
  static constexpr double kStretchLeadSeconds = 0.020;
  // A chunk is decoded in pieces, looking between them for a stop or a move, so that the
  // frame loop never waits for a whole chunk's decoding.
  static constexpr int64_t kPieceFrames = 4096;
  // How often a playing stream's worker looks for buffers OpenAL has finished: a small part
  // of the 1.5 s the other queued buffers last.
  static constexpr auto kPollInterval = std::chrono::milliseconds(50);

  SongStream(const AudioClip& clip, ALuint source, int64_t startFrame, float tempo)
      : clip_(clip),
        source_(source),
        format_(clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16),
        channels_(clip.channels()),
        sampleRate_(clip.sampleRate()),
        end_(clip.frames()),
        chunkFrames_(std::lround(kBufferSeconds * clip.sampleRate())),
        queueStart_(startFrame),
        readFrom_(startFrame),
        tempo_(kCanStretch ? tempo : 1.0f),
        readTempo_(tempo_) {}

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
      const float tempo = readTempo_;
      const bool open = reader_ == nullptr && !openFailed_;
      lock.unlock();
      if (open) reader_ = AudioFileReader::Open(clip_);  // one line when it fails
      const bool there = reader_ != nullptr && reader_->Seek(frame);
      StartStretch(frame, tempo);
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
      const double clipStart = outClip_;
      const int64_t got = stretching_ ? DecodeStretched(generation) : Decode(generation);
      const bool atEnd = stretching_ ? stretchDrained_ : reader_->position() >= end_;
      outClip_ += static_cast<double>(got) * outRate_;
      if (got > 0)
        alBufferData(buffer, format_, chunk_.data(),
                     static_cast<ALsizei>(got * channels_ * static_cast<int64_t>(sizeof(int16_t))),
                     sampleRate_);
      lock.lock();
      if (generation != generation_ || stop_ || got <= 0) free_.push_back(buffer);
      if (generation != generation_ || stop_) return true;  // moved meanwhile: dropped
      if (got > 0) {
        alSourceQueueBuffers(source_, 1, &buffer);
        queued_.push_back({buffer, got, clipStart, outRate_});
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

  // Sets the worker's stretch going for a read from clip frame `frame` at `tempo` (lock not
  // held): the stretcher starts empty, so its first output is the frame read first.
  void StartStretch(int64_t frame, float tempo) {
    stretching_ = kCanStretch && tempo != 1.0f;
    outRate_ = stretching_ ? tempo : 1.0;
    // The stretch's output runs a little ahead of the clip frames it stands for: measured
    // on clicks, kStretchLeadSeconds * (1 - tempo) of the clip with the settings below.
    outClip_ = static_cast<double>(frame) +
               (stretching_ ? kStretchLeadSeconds * (1.0 - tempo) * sampleRate_ : 0.0);
    stretchDrained_ = false;
    inputDone_ = false;
#ifndef ZIGBEAT_NO_STRETCH
    if (!stretching_) return;
    if (!stretch_) {
      stretch_ = std::make_unique<soundtouch::SoundTouch>();
      stretch_->setSampleRate(static_cast<unsigned>(sampleRate_));
      stretch_->setChannels(static_cast<unsigned>(channels_));
    }
    stretch_->clear();
    stretch_->setTempo(tempo);
    // Short sequences and a short seek keep a drum hit where it falls (the defaults suit
    // speech and smear a beat by up to 40 ms at half speed).
    stretch_->setSetting(SETTING_SEQUENCE_MS, 30);
    stretch_->setSetting(SETTING_SEEKWINDOW_MS, 10);
    stretch_->setSetting(SETTING_OVERLAP_MS, 8);
#endif
  }

  // Reads the next chunk through the stretcher into chunk_ (lock not held): the file is fed
  // in pieces until a chunk's worth has come out, or the file and the stretcher are done.
  int64_t DecodeStretched(uint64_t generation) {
    chunk_.resize(static_cast<size_t>(chunkFrames_) * static_cast<size_t>(channels_));
    int64_t got = 0;
#ifndef ZIGBEAT_NO_STRETCH
    const size_t width = static_cast<size_t>(channels_);
    while (got < chunkFrames_ && generation == generation_ && !stop_) {
      const int64_t want = chunkFrames_ - got;
      floats_.resize(static_cast<size_t>(want) * width);
      const unsigned out = stretch_->receiveSamples(floats_.data(), static_cast<unsigned>(want));
      for (size_t i = 0; i < out * width; ++i)
        chunk_[static_cast<size_t>(got) * width + i] = static_cast<int16_t>(
            std::lround(std::clamp(floats_[i], -1.0f, 1.0f) * 32767.0f));
      got += out;
      if (out > 0) continue;
      if (inputDone_) {
        stretchDrained_ = true;
        break;
      }
      pieceIn_.resize(static_cast<size_t>(kPieceFrames) * width);
      const int64_t read = reader_->Read(std::span<int16_t>(pieceIn_));
      if (read <= 0) {
        stretch_->flush();  // the song's last frames come out, then nothing
        inputDone_ = true;
        continue;
      }
      floats_.resize(static_cast<size_t>(read) * width);
      for (size_t i = 0; i < static_cast<size_t>(read) * width; ++i)
        floats_[i] = static_cast<float>(pieceIn_[i]) / 32768.0f;
      stretch_->putSamples(floats_.data(), static_cast<unsigned>(read));
    }
#else
    (void)generation;
#endif
    return got;
  }

  // The clip frame queued frame `offset` (counted from the queue's start) stands for.
  int64_t ClipFrameAt(int64_t offset) const {
    for (const Queued& q : queued_) {
      if (offset < q.frames) return std::llround(q.clipStart + static_cast<double>(offset) * q.rate);
      offset -= q.frames;
    }
    return QueueEnd();
  }
  // The queued frame that stands for clip frame `frame`, when it is in the queue.
  std::optional<int64_t> QueueOffsetOf(int64_t frame) const {
    int64_t before = 0;
    for (const Queued& q : queued_) {
      if (frame >= q.clipStart && frame < q.ClipEnd())
        return before + std::min<int64_t>(q.frames - 1,
                                          std::llround((frame - q.clipStart) / q.rate));
      before += q.frames;
    }
    return std::nullopt;
  }
  // The clip frame after the queue's last.
  int64_t QueueEnd() const {
    return queued_.empty() ? queueStart_ : std::llround(queued_.back().ClipEnd());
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
      const double playedTo = queued_.front().ClipEnd();
      queued_.pop_front();
      queueStart_ = std::llround(queued_.empty() ? playedTo : queued_.front().clipStart);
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
    readTempo_ = tempo_;
    exhausted_ = openFailed_;
    ++generation_;
  }

  ALint SourceState() const {
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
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
  // The stretch: what the worker feeds it and takes from it, and the clip frame the next
  // frame out of it stands for.
#ifndef ZIGBEAT_NO_STRETCH
  std::unique_ptr<soundtouch::SoundTouch> stretch_;
#endif
  std::vector<int16_t> pieceIn_;
  std::vector<float> floats_;
  bool stretching_ = false;
  bool inputDone_ = false;       // the file has been read to its end into the stretcher
  bool stretchDrained_ = false;  // and all of it has come out
  double outClip_ = 0;
  double outRate_ = 1;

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
  float tempo_;      // the tempo asked for
  float readTempo_;  // the tempo the worker is to read at after the next move
  uint64_t settleRequested_ = 0;
  uint64_t settled_ = 0;
  // Read without the lock while decoding, to stop early; written under it.
  std::atomic<uint64_t> generation_{1};  // moves of the play; the worker reads for the newest
  uint64_t readGeneration_ = 0;          // the move the file stands at (the worker's)
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace zb
