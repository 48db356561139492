// The browser build's clip decoder: OGG Vorbis through vorbisfile (every sound of the game
// is OGG), with the same rules and messages as the desktop's.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/log.h"
#include "platform/sound/audio_clip.h"
#include "platform/web/page_decoded_clip.h"
#include "platform/web/web_audio_ahead.h"

namespace zb {
namespace {

// Every return after a successful open, early ones included, closes the file through this
// destructor. The flag stays false until the open succeeds, so ov_clear never runs on a file that
// vorbisfile did not take over.
struct VorbisFile {
  OggVorbis_File vf{};
  bool open = false;
  ~VorbisFile() {
    if (open) ov_clear(&vf);
  }
};

std::string VorbisError(int code) {
  switch (code) {
    case OV_ENOTVORBIS:
      return "not an Ogg Vorbis file";
    case OV_EBADHEADER:
      return "bad Vorbis header";
    case OV_EVERSION:
      return "unsupported Vorbis version";
    case OV_EREAD:
      return "read error";
    default:
      return "Vorbis error " + std::to_string(code);
  }
}

}  // namespace

AudioClip DecodeAudioFile(const std::filesystem::path& file, std::string name) {
  const std::string where = "audio file '" + file.string() + "'";
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) {
    LogError("cannot read " + where + ": cannot open it");
    return {};
  }
  VorbisFile v;
  // On success vorbisfile owns the FILE and closes it in ov_clear.
  if (const int code = ov_open_callbacks(in, &v.vf, nullptr, 0, OV_CALLBACKS_DEFAULT); code < 0) {
    std::fclose(in);
    // A player's song of another format: the samples the browser decoded for it.
    if (code == OV_ENOTVORBIS)
      if (AudioClip clip = PageDecodedClip(file, name); !clip.empty()) return clip;
    LogError("cannot read " + where + ": " + VorbisError(code));
    return {};
  }
  v.open = true;
  const vorbis_info* info = ov_info(&v.vf, -1);
  if (!info || (info->channels != 1 && info->channels != 2)) {
    LogError("cannot use " + where + ": it has " + std::to_string(info ? info->channels : 0) +
             " channels (only mono and stereo are played)");
    return {};
  }
  if (info->rate <= 0 || info->rate > kMaxClipSampleRate) {
    LogError("cannot use " + where + ": bad sample rate " + std::to_string(info->rate));
    return {};
  }
  auto pcm = std::make_shared<AudioPcm>();
  pcm->name = std::move(name);
  pcm->path = file;
  pcm->sampleRate = static_cast<int>(info->rate);
  pcm->channels = info->channels;
  const size_t maxSamples =
      static_cast<size_t>(kMaxClipSeconds) * static_cast<size_t>(info->rate) * info->channels;
  char chunk[16384];
  bool tooLong = false, damaged = false;
  int section = 0;
  for (;;) {
    const long got = ov_read(&v.vf, chunk, sizeof chunk, /*bigendianp=*/0, /*word=*/2,
                             /*sgned=*/1, &section);
    if (got == OV_HOLE) continue;  // a gap in the stream: decoding goes on after it
    if (got < 0) {
      damaged = true;
      break;
    }
    if (got == 0) break;
    const auto* samples = reinterpret_cast<const int16_t*>(chunk);
    const size_t count = static_cast<size_t>(got) / 2;
    const size_t keep = std::min(count, maxSamples - pcm->samples.size());
    pcm->samples.insert(pcm->samples.end(), samples, samples + keep);
    if (keep < count) {
      tooLong = true;
      break;
    }
  }
  if (tooLong) {
    WarnClipTooLong(where);
  } else if (damaged) {
    WarnClipDamaged(where, static_cast<int64_t>(pcm->samples.size()) / pcm->channels);
  }
  pcm->samples.resize(pcm->samples.size() - pcm->samples.size() % pcm->channels);
  if (pcm->samples.empty()) {
    LogWarning(where + " holds no audio frames");
    return {};
  }
  pcm->frames = static_cast<int64_t>(pcm->samples.size()) / pcm->channels;
  AudioClip clip(std::move(pcm));
  MakeWebAudioBufferAhead(clip);
  return clip;
}

// The browser plays every song from its samples: a clip decoded to stream is decoded whole.
AudioClip DecodeAudioFileForStreaming(const std::filesystem::path& file, std::string name) {
  return DecodeAudioFile(file, std::move(name));
}

}  // namespace zb
