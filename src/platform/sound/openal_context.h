#pragma once
// One OpenAL device and its context, shared by the device object and its channels
// (openal_device.cpp), with the buffers of the clips they play. Used by the OpenAL devices
// alone; the game reaches sound through audio_device.h.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/compat/threads.h"
#include "platform/log.h"
#include "platform/sound/audio_clip.h"

namespace zb {

inline std::string AlcErrorText(ALCdevice* device) {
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

}  // namespace zb
