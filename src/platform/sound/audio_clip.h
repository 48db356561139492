#pragma once
// Audio clips: decoded sound held in memory and shared cheaply; a clip's length and layout
// never change once made, and its samples go once a device holds a copy of its own.
// Clips are looked up by asset path without extension ("Musics/3" -> <assets>/Musics/3.ogg).
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read.h"

namespace zb {

// The decoded samples of one clip: 16-bit PCM, channels interleaved (L R L R for stereo).
struct AudioPcm {
  std::string name;            // asset path without extension, or a name given by the maker
  std::filesystem::path path;  // file it was read from; empty for clips made in memory
  int sampleRate = 0;          // frames per second, > 0
  int channels = 0;            // 1 (mono) or 2 (stereo)
  int64_t frames = 0;          // the clip's length, kept when the samples go
  // frames * channels values, until an audio device that keeps its own copy lets them go
  // (AudioClip::ReleaseSamples): then empty.
  mutable std::vector<int16_t> samples;
};

// A handle to immutable decoded audio. Copying shares the samples. The default clip is
// empty: it has no samples and playing it is silent. Safe to pass between threads; once a
// device plays it, it belongs to the device's thread (the device may let its samples go).
class AudioClip {
 public:
  AudioClip() = default;

  // Makes a clip from interleaved 16-bit samples. Gives the empty clip (and logs one line
  // naming `name`) when sampleRate <= 0, channels is not 1 or 2, or the sample count is not a
  // whole number of frames; an empty sample vector gives the empty clip silently.
  static AudioClip FromSamples(std::string name, int sampleRate, int channels,
                               std::vector<int16_t> samples);

  bool empty() const { return pcm_ == nullptr; }
  const std::string& name() const;
  const std::filesystem::path& path() const;
  int sampleRate() const { return pcm_ ? pcm_->sampleRate : 0; }
  int channels() const { return pcm_ ? pcm_->channels : 0; }
  int64_t frames() const { return pcm_ ? pcm_->frames : 0; }
  double seconds() const;  // frames / sampleRate; 0 for the empty clip
  // The decoded samples; empty once released (see ReleaseSamples).
  std::span<const int16_t> samples() const;

  // An audio device that holds the clip in a copy of its own (OpenAL's buffer) or needs no
  // samples at all (the silent device) lets the game's copy go, so a song is held once. Only
  // a clip read from a file lets them go (SamplesAgain reads them back); one made in memory
  // keeps them. Its length, rate and layout stay. True when they went now.
  bool ReleaseSamples() const;
  bool samplesReleased() const { return pcm_ && pcm_->samples.empty(); }
  // The samples, decoded from the clip's file again when they were released (for a second
  // device); empty when the file no longer reads as the same clip (one line naming it).
  std::vector<int16_t> SamplesAgain() const;

  // True for a clip read from a file and longer than kStreamedClipSeconds (a song): a device
  // plays it from the file as it goes, so its samples need not be held.
  bool streamed() const;

  // The shared samples (null for the empty clip); audio devices key their buffers on it.
  const std::shared_ptr<const AudioPcm>& pcm() const { return pcm_; }

 private:
  friend AudioClip DecodeAudioFile(const std::filesystem::path& file, std::string name);
  friend AudioClip DecodeAudioFileAs(const std::filesystem::path& file, std::string name,
                                     bool keepLongSamples);
  explicit AudioClip(std::shared_ptr<const AudioPcm> pcm) : pcm_(std::move(pcm)) {}
  std::shared_ptr<const AudioPcm> pcm_;
};

// The longest clip kept (a song is a few minutes) and the highest sample rate accepted.
inline constexpr int kMaxClipSeconds = 20 * 60;
inline constexpr int kMaxClipSampleRate = 192000;
// Clips read from a file and longer than this are streamed by the OpenAL device.
inline constexpr double kStreamedClipSeconds = 10.0;

// Decodes one audio file (OGG Vorbis, WAV, FLAC: whatever libsndfile reads) into a clip named
// `name`. An unreadable or corrupt file, or one with no frames, more than two channels or a
// sample rate above kMaxClipSampleRate, logs one line naming the file (and libsndfile's
// reason) and gives the empty clip. The frame count a header claims is never trusted: the
// file is decoded until it ends; a damaged tail keeps what came before it, and a clip
// longer than kMaxClipSeconds keeps its start; each with one line.
AudioClip DecodeAudioFile(const std::filesystem::path& file, std::string name);

// DecodeAudioFile for a clip that a device may stream: the file is decoded through (to learn
// its exact length and that it reads), but a clip longer than kStreamedClipSeconds keeps no
// samples, only its length (samplesReleased; SamplesAgain still decodes them).
AudioClip DecodeAudioFileForStreaming(const std::filesystem::path& file, std::string name);

// The warnings both decoders give (libsndfile's, and vorbisfile's in the browser), one line
// each naming the file (`where`): a clip cut at kMaxClipSeconds, and a damaged tail after
// `frames` good frames (`why`: the decoder's reason, when it gives one).
void WarnClipTooLong(const std::string& where);
void WarnClipDamaged(const std::string& where, int64_t frames, const std::string& why = {});

// Reads a streamed clip's file in pieces, from any frame: the OpenAL device fills its queued
// buffers from it. Reads no further than the clip's length.
class AudioFileReader {
 public:
  // Null (one line naming the file) when the file no longer opens or no longer has the
  // clip's layout.
  static std::unique_ptr<AudioFileReader> Open(const AudioClip& clip);
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // Moves to `frame` of the clip (clamped to its length); false (one line) when the file
  // cannot get there.
  bool Seek(int64_t frame);
  // Fills `out` with whole frames from the current one on; the frames read, 0 at the end.
  int64_t Read(std::span<int16_t> out);
  int64_t position() const { return position_; }

 private:
  struct File;
  AudioFileReader(std::unique_ptr<File> file, const AudioClip& clip);
  std::unique_ptr<File> file_;
  std::string where_;  // "audio file '...'" for log lines
  int channels_;
  int64_t end_;
  int64_t position_ = 0;
};

// Loads clips by asset path and keeps them, so each file is decoded once (once again when it
// has been rewritten since: a player's song replaced under the same name). Tries
// <assetsDir>/<clipPath>.ogg, then .wav, .flac, .mp3, .opus (a player's song keeps its own). A path
// with no such file logs one warning naming the paths tried, once per path, and gives the empty
// clip (remembered too). Not thread-safe: use it from one thread (the frame loop).
class AudioClipCache {
 public:
  static constexpr std::string_view kExtensions[] = {".ogg", ".wav", ".flac", ".mp3", ".opus"};

  // The file a Load of `clipPath` would decode (the first of the extensions that exists);
  // empty when there is none.
  static std::filesystem::path FindFile(const std::filesystem::path& assetsDir,
                                        std::string_view clipPath);

  AudioClip Load(const std::filesystem::path& assetsDir, std::string_view clipPath);

  // Starts decoding a clip on a worker thread, so that a later Load finds it ready (or
  // waits only for what is left): a whole song takes a few hundred milliseconds, which in
  // the frame that loads it would be a visible stall. Call from the frame loop's thread,
  // like Load.
  void Preload(const std::filesystem::path& assetsDir, std::string_view clipPath);

  // Forgets every clip; clips already handed out stay valid.
  void Clear();
  // Forgets the clips no one else holds (a level's song once the level is left), so their
  // memory goes; a later Load decodes them again. Clips still being preloaded stay.
  void ForgetUnheld();
  size_t size() const { return clips_.size() + pending_.size(); }

 private:
  struct Kept {
    AudioClip clip;
    std::filesystem::path file;  // the file it was decoded from (empty: none was found)
    FileStamp stamp;             // that file as it was then
  };
  struct Decoding {
    std::shared_future<AudioClip> clip;
    std::filesystem::path file;
    FileStamp stamp;
  };
  std::map<std::filesystem::path, Kept> clips_;        // keyed by <assetsDir>/<clipPath>
  std::map<std::filesystem::path, Decoding> pending_;  // being decoded
};

}  // namespace zb
