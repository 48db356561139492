#include "platform/sound/audio_clip.h"

#ifndef ZIGBEAT_VORBISFILE_DECODER
#include <sndfile.h>
#endif

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/asset_names.h"
#include "platform/compat/threads.h"
#include "platform/log.h"

namespace zb {
namespace {

const std::string& EmptyString() {
  static const std::string s;
  return s;
}

const std::filesystem::path& EmptyPath() {
  static const std::filesystem::path p;
  return p;
}

#ifndef ZIGBEAT_VORBISFILE_DECODER
// Closes a libsndfile handle on every way out of DecodeAudioFile.
struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
#endif

}  // namespace

void WarnClipTooLong(const std::string& where) {
  LogWarning(where + " is longer than " + std::to_string(kMaxClipSeconds / 60) +
             " minutes: only the first " + std::to_string(kMaxClipSeconds / 60) + " minutes play");
}

void WarnClipDamaged(const std::string& where, int64_t frames, const std::string& why) {
  LogWarning(where + " is damaged after " + std::to_string(frames) + " frames" +
             (why.empty() ? "" : ": " + why));
}

AudioClip AudioClip::FromSamples(std::string name, int sampleRate, int channels,
                                 std::vector<int16_t> samples) {
  if (sampleRate <= 0 || (channels != 1 && channels != 2) ||
      samples.size() % static_cast<size_t>(channels) != 0) {
    LogWarning("audio clip '" + name + "' has an unusable layout (" + std::to_string(sampleRate) +
               " Hz, " + std::to_string(channels) + " channels, " + std::to_string(samples.size()) +
               " samples): left empty");
    return {};
  }
  if (samples.empty()) return {};
  auto pcm = std::make_shared<AudioPcm>();
  pcm->name = std::move(name);
  pcm->sampleRate = sampleRate;
  pcm->channels = channels;
  pcm->samples = std::move(samples);
  pcm->frames = static_cast<int64_t>(pcm->samples.size()) / channels;
  return AudioClip(std::move(pcm));
}

const std::string& AudioClip::name() const {
  return pcm_ ? pcm_->name : EmptyString();
}

const std::filesystem::path& AudioClip::path() const {
  return pcm_ ? pcm_->path : EmptyPath();
}

double AudioClip::seconds() const {
  return pcm_ ? static_cast<double>(frames()) / pcm_->sampleRate : 0.0;
}

std::span<const int16_t> AudioClip::samples() const {
  return pcm_ ? std::span<const int16_t>(pcm_->samples) : std::span<const int16_t>();
}

bool AudioClip::ReleaseSamples() const {
  if (!pcm_ || pcm_->path.empty() || pcm_->samples.empty()) return false;
  std::vector<int16_t>().swap(pcm_->samples);  // gives the memory back, not just the size
  return true;
}

bool AudioClip::streamed() const {
  return pcm_ && !pcm_->path.empty() && seconds() > kStreamedClipSeconds;
}

std::vector<int16_t> AudioClip::SamplesAgain() const {
  if (!pcm_) return {};
  if (!pcm_->samples.empty() || pcm_->path.empty()) return pcm_->samples;
  const AudioClip again = DecodeAudioFile(pcm_->path, pcm_->name);
  if (again.empty()) return {};  // the decoder's line names the file
  if (again.frames() != frames() || again.sampleRate() != sampleRate() ||
      again.channels() != channels()) {
    LogError("audio file '" + pcm_->path.string() + "' changed since it was first read: '" +
             pcm_->name + "' plays silent on this device");
    return {};
  }
  return std::move(again.pcm_->samples);
}

#ifndef ZIGBEAT_VORBISFILE_DECODER  // the browser's is in platform/web/vorbis_decode.cpp
// Decodes `file`; a clip longer than kStreamedClipSeconds keeps its samples only when asked.
AudioClip DecodeAudioFileAs(const std::filesystem::path& file, std::string name,
                            bool keepLongSamples);

AudioClip DecodeAudioFile(const std::filesystem::path& file, std::string name) {
  return DecodeAudioFileAs(file, std::move(name), /*keepLongSamples=*/true);
}

AudioClip DecodeAudioFileForStreaming(const std::filesystem::path& file, std::string name) {
  return DecodeAudioFileAs(file, std::move(name), /*keepLongSamples=*/false);
}

AudioClip DecodeAudioFileAs(const std::filesystem::path& file, std::string name,
                            bool keepLongSamples) {
  const std::string where = "audio file '" + file.string() + "'";
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> sf(sf_open(file.c_str(), SFM_READ, &info));
  if (!sf) {
    LogError("cannot read " + where + ": " + sf_strerror(nullptr));
    return {};
  }
  if (info.channels != 1 && info.channels != 2) {
    LogError("cannot use " + where + ": it has " + std::to_string(info.channels) +
             " channels (only mono and stereo are played)");
    return {};
  }
  if (info.samplerate <= 0 || info.samplerate > kMaxClipSampleRate) {
    LogError("cannot use " + where + ": bad sample rate " + std::to_string(info.samplerate));
    return {};
  }
  // Float files are read as 16-bit with clipping instead of wrapping on overshoot.
  sf_command(sf.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

  auto pcm = std::make_shared<AudioPcm>();
  pcm->name = std::move(name);
  pcm->path = file;
  pcm->sampleRate = info.samplerate;
  pcm->channels = info.channels;
  // The frame count in the header is not trusted at all: a stream cut short reports it as
  // unknown (the largest count there is) and a damaged header can claim any number. The
  // decoder is read in chunks until it stops, up to the longest clip the game plays.
  const int64_t maxFrames = static_cast<int64_t>(kMaxClipSeconds) * info.samplerate;
  // Past this many frames a clip that may be streamed keeps counting but holds nothing.
  const int64_t keptFrames =
      keepLongSamples ? maxFrames : static_cast<int64_t>(kStreamedClipSeconds * info.samplerate);
  constexpr sf_count_t kChunkFrames = 16384;
  std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * info.channels);
  // The header's count is still a good first guess: room for it at once spares the copies
  // (and the twice-the-song peak) of a vector grown chunk by chunk.
  if (info.frames > 0 && info.frames <= keptFrames)
    pcm->samples.reserve(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  int64_t frames = 0;
  bool tooLong = false;
  for (;;) {
    const sf_count_t got = sf_readf_short(sf.get(), chunk.data(), kChunkFrames);
    if (got <= 0) break;
    const int64_t keep = std::min<int64_t>(got, maxFrames - frames);
    if (frames + keep <= keptFrames) {
      pcm->samples.insert(pcm->samples.end(), chunk.begin(),
                          chunk.begin() + static_cast<ptrdiff_t>(keep * info.channels));
    } else if (!pcm->samples.empty()) {
      std::vector<int16_t>().swap(pcm->samples);  // streamed: only the length is kept
    }
    frames += keep;
    if (keep < got || (frames == maxFrames && sf_readf_short(sf.get(), chunk.data(), 1) > 0)) {
      tooLong = true;
      break;
    }
  }
  if (tooLong) {
    WarnClipTooLong(where);
  } else if (sf_error(sf.get()) != SF_ERR_NO_ERROR) {
    // A damaged tail: the part decoded so far still plays.
    WarnClipDamaged(where, frames, sf_strerror(sf.get()));
  }
  if (frames == 0) {
    LogWarning(where + " holds no audio frames");
    return {};
  }
  // A header that promised more than came: the clip keeps only what it holds.
  if (pcm->samples.capacity() > pcm->samples.size() + pcm->samples.size() / 16)
    pcm->samples.shrink_to_fit();
  pcm->frames = frames;
  return AudioClip(std::move(pcm));
}

struct AudioFileReader::File {
  std::unique_ptr<SNDFILE, SndfileCloser> sf;
};

AudioFileReader::AudioFileReader(std::unique_ptr<File> file, const AudioClip& clip)
    : file_(std::move(file)),
      where_("audio file '" + clip.path().string() + "'"),
      channels_(clip.channels()),
      end_(clip.frames()) {}

AudioFileReader::~AudioFileReader() = default;

std::unique_ptr<AudioFileReader> AudioFileReader::Open(const AudioClip& clip) {
  if (clip.empty() || clip.path().empty()) return nullptr;
  SF_INFO info{};
  auto file = std::make_unique<File>();
  file->sf.reset(sf_open(clip.path().c_str(), SFM_READ, &info));
  if (!file->sf) {
    LogError("cannot read audio file '" + clip.path().string() +
             "' again: " + sf_strerror(nullptr) + "; '" + clip.name() + "' plays silent");
    return nullptr;
  }
  if (info.channels != clip.channels() || info.samplerate != clip.sampleRate()) {
    LogError("audio file '" + clip.path().string() + "' changed since it was first read: '" +
             clip.name() + "' plays silent");
    return nullptr;
  }
  sf_command(file->sf.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return std::unique_ptr<AudioFileReader>(new AudioFileReader(std::move(file), clip));
}

bool AudioFileReader::Seek(int64_t frame) {
  frame = std::clamp<int64_t>(frame, 0, end_);
  if (sf_seek(file_->sf.get(), frame, SEEK_SET) == frame) {
    position_ = frame;
    return true;
  }
  // A file libsndfile cannot seek in is read from its start up to the frame instead.
  if (sf_seek(file_->sf.get(), 0, SEEK_SET) != 0) {
    LogError("cannot seek in " + where_ + ": " + sf_strerror(file_->sf.get()));
    return false;
  }
  position_ = 0;
  std::vector<int16_t> skip(static_cast<size_t>(4096) * channels_);
  while (position_ < frame) {
    const int64_t want = std::min<int64_t>(4096, frame - position_);
    const sf_count_t got = sf_readf_short(file_->sf.get(), skip.data(), want);
    if (got <= 0) {
      LogError("cannot seek in " + where_ + " to frame " + std::to_string(frame));
      return false;
    }
    position_ += got;
  }
  return true;
}

int64_t AudioFileReader::Read(std::span<int16_t> out) {
  const int64_t want =
      std::min<int64_t>(static_cast<int64_t>(out.size()) / channels_, end_ - position_);
  if (want <= 0) return 0;
  const sf_count_t got = sf_readf_short(file_->sf.get(), out.data(), want);
  if (got <= 0) return 0;
  position_ += got;
  return got;
}
#endif

namespace {
// Finds <base>.ogg, .wav or .flac and decodes it; logs one line when there is none.
std::filesystem::path FindClipFile(const std::filesystem::path& base) {
  for (std::string_view ext : AudioClipCache::kExtensions) {
    std::filesystem::path candidate = base;
    candidate += std::string(ext);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

AudioClip DecodeClipAt(const std::filesystem::path& base, const std::string& clipPath) {
  // Clip paths may come from a template a player made: never a file outside the assets.
  if (!StaysInsideItsFolder(clipPath)) {
    LogWarning("audio clip '" + clipPath + "' names a file outside the assets folder: not played");
    return AudioClip();
  }
  if (std::filesystem::path file = FindClipFile(base); !file.empty()) {
#ifdef ZIGBEAT_VORBISFILE_DECODER
    return DecodeAudioFile(file, clipPath);  // the browser plays songs from their samples
#else
    return DecodeAudioFileForStreaming(file, clipPath);
#endif
  }
  std::string tried;
  for (std::string_view ext : AudioClipCache::kExtensions) {
    if (!tried.empty()) tried += ", ";
    tried += base.string() + std::string(ext);
  }
  LogWarning("no audio clip '" + clipPath + "' (tried " + tried + ")");
  return AudioClip();
}
}  // namespace

std::filesystem::path AudioClipCache::FindFile(const std::filesystem::path& assetsDir,
                                               std::string_view clipPath) {
  if (!StaysInsideItsFolder(clipPath)) return {};
  return FindClipFile(assetsDir / std::filesystem::path(clipPath));
}

AudioClip AudioClipCache::Load(const std::filesystem::path& assetsDir, std::string_view clipPath) {
  const std::filesystem::path base = assetsDir / std::filesystem::path(clipPath);
  const std::filesystem::path file =
      StaysInsideItsFolder(clipPath) ? FindClipFile(base) : std::filesystem::path();
  const FileStamp stamp = StampOf(file);
  // A file rewritten or replaced since it was decoded is decoded again; one that has gone
  // since leaves what was decoded from it.
  auto unchanged = [&](const std::filesystem::path& was, const FileStamp& wasStamp) {
    return file.empty() || (file == was && stamp == wasStamp);
  };
  if (auto it = clips_.find(base); it != clips_.end()) {
    if (unchanged(it->second.file, it->second.stamp)) return it->second.clip;
    clips_.erase(it);
  }
  AudioClip clip;
  if (auto it = pending_.find(base); it != pending_.end()) {
    const bool same = unchanged(it->second.file, it->second.stamp);
    clip = it->second.clip.get();  // waits for the rest of a preload
    pending_.erase(it);
    if (!same) clip = DecodeClipAt(base, std::string(clipPath));
  } else {
    clip = DecodeClipAt(base, std::string(clipPath));
  }
  clips_.emplace(base, Kept{clip, file, stamp});
  return clip;
}

void AudioClipCache::Preload(const std::filesystem::path& assetsDir, std::string_view clipPath) {
  const std::filesystem::path base = assetsDir / std::filesystem::path(clipPath);
  if (clips_.count(base) || pending_.count(base)) return;
  const std::filesystem::path file =
      StaysInsideItsFolder(clipPath) ? FindClipFile(base) : std::filesystem::path();
  pending_.emplace(
      base,
      Decoding{std::async(kAheadLaunch, DecodeClipAt, base, std::string(clipPath)).share(), file,
               StampOf(file)});
}

void AudioClipCache::ForgetUnheld() {
  std::erase_if(clips_, [](const auto& entry) {
    const AudioClip& clip = entry.second.clip;
    return clip.pcm() != nullptr && clip.pcm().use_count() == 1;
  });
}

void AudioClipCache::Clear() {
  clips_.clear();
  pending_.clear();  // waits for a decode still running, then drops it
}

}  // namespace zb
