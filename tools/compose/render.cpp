#include "render.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "files.h"
#include "platform/file_read.h"

namespace zb::compose {
namespace {

// FluidSynth keeps some state shared between synthesizers; setting them up and tearing them
// down one at a time keeps parallel renders safe.
std::mutex& FluidMutex() {
  static std::mutex m;
  return m;
}

// FluidSynth prints its own lines for every problem; we report one line of ours instead.
void SilenceFluidSynth() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
      fluid_set_log_function(level, nullptr, nullptr);
  });
}

struct MidiEvent {
  int64_t frame;
  int on;  // 0 = key up, 1 = key down; key ups first at the same frame
  int channel;
  int key;
  int velocity;
};

std::vector<MidiEvent> ScheduleNotes(const Song& song, uint32_t mask) {
  // Sort per channel and key so a held note is released before the same key strikes again.
  std::map<std::pair<int, int>, std::vector<const NoteEvent*>> byKey;
  for (const NoteEvent& n : song.notes)
    if (mask & (1u << n.channel)) byKey[{n.channel, n.key}].push_back(&n);
  std::vector<MidiEvent> events;
  for (auto& [channelKey, notes] : byKey) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const NoteEvent* a, const NoteEvent* b) { return a->time < b->time; });
    for (size_t i = 0; i < notes.size(); ++i) {
      const int64_t on = static_cast<int64_t>(std::llround(notes[i]->time * kSampleRate));
      int64_t off =
          static_cast<int64_t>(std::llround((notes[i]->time + notes[i]->duration) * kSampleRate));
      if (i + 1 < notes.size())
        off = std::min<int64_t>(off, std::llround(notes[i + 1]->time * kSampleRate));
      off = std::max(off, on + 1);
      events.push_back({on, 1, channelKey.first, channelKey.second, notes[i]->velocity});
      events.push_back({off, 0, channelKey.first, channelKey.second, 0});
    }
  }
  std::sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
    if (a.frame != b.frame) return a.frame < b.frame;
    if (a.on != b.on) return a.on < b.on;
    if (a.channel != b.channel) return a.channel < b.channel;
    return a.key < b.key;
  });
  return events;
}

}  // namespace

bool SoundfontReadable(const std::string& path) {
  SilenceFluidSynth();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  return fluid_is_soundfont(path.c_str()) != 0;
}

std::optional<Audio> RenderSong(const Song& song, const std::string& soundfont,
                                const RenderOptions& options, std::string* error) {
  SilenceFluidSynth();
  // Everything up to the first rendered sample runs under the lock: FluidSynth keeps shared
  // state behind settings, synthesizers and soundfont loading that is not safe to race.
  std::unique_lock lock(FluidMutex());
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
  fluid_settings_setint(settings, "synth.polyphony", 256);
  fluid_settings_setnum(settings, "synth.gain", 0.4);
  fluid_settings_setint(settings, "synth.reverb.active", 1);
  fluid_settings_setint(settings, "synth.chorus.active", 1);
  fluid_settings_setnum(settings, "synth.reverb.room-size", 0.55);
  fluid_settings_setnum(settings, "synth.reverb.damp", 0.35);
  fluid_settings_setnum(settings, "synth.reverb.width", 0.9);
  fluid_settings_setnum(settings, "synth.reverb.level", 0.6);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  const int sfont = synth ? fluid_synth_sfload(synth, soundfont.c_str(), 0) : FLUID_FAILED;
  auto cleanup = [&] {
    if (!lock.owns_lock()) lock.lock();
    if (synth) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
  };
  if (!synth || sfont == FLUID_FAILED) {
    *error = "soundfont " + soundfont + " cannot be loaded";
    cleanup();
    return std::nullopt;
  }
  for (const ChannelSetup& c : song.channels) {
    fluid_synth_program_select(synth, c.channel, sfont, c.bank, c.program);
    fluid_synth_cc(synth, c.channel, 7, c.volume);
    fluid_synth_cc(synth, c.channel, 10, c.pan);
    fluid_synth_cc(synth, c.channel, 91, c.reverb);
    fluid_synth_cc(synth, c.channel, 93, c.chorus);
  }
  lock.unlock();
  double seconds = song.duration;
  if (options.maxSeconds > 0) seconds = std::min(seconds, options.maxSeconds);
  const int64_t total = static_cast<int64_t>(std::llround(seconds * kSampleRate));
  Audio audio;
  audio.left.assign(total, 0.0f);
  audio.right.assign(total, 0.0f);
  int64_t cursor = 0;
  auto renderTo = [&](int64_t frame) {
    frame = std::min(frame, total);
    while (cursor < frame) {
      const int n = static_cast<int>(std::min<int64_t>(frame - cursor, 4096));
      fluid_synth_write_float(synth, n, audio.left.data(), static_cast<int>(cursor), 1,
                              audio.right.data(), static_cast<int>(cursor), 1);
      cursor += n;
    }
  };
  for (const MidiEvent& e : ScheduleNotes(song, options.channelMask)) {
    if (e.frame >= total) break;
    renderTo(e.frame);
    if (e.on) {
      fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
    } else {
      fluid_synth_noteoff(synth, e.channel, e.key);
    }
  }
  renderTo(total);
  cleanup();
  return audio;
}

void Master(Audio* audio, double ceiling, double fadeSeconds) {
  const size_t n = audio->left.size();
  if (n == 0) return;
  double sum = 0, peak = 0;
  for (size_t i = 0; i < n; ++i) {
    sum += double(audio->left[i]) * audio->left[i] + double(audio->right[i]) * audio->right[i];
    peak = std::max({peak, double(std::fabs(audio->left[i])), double(std::fabs(audio->right[i]))});
  }
  const double rms = std::sqrt(sum / (2.0 * n));
  if (rms <= 1e-9) return;
  // Even loudness, but only the rare loudest peaks are limited: the 99.9th percentile of the
  // frame peaks stays within 2 dB of the ceiling, the very loudest within 9 dB.
  std::vector<float> framePeaks(n);
  for (size_t i = 0; i < n; ++i)
    framePeaks[i] = std::max(std::fabs(audio->left[i]), std::fabs(audio->right[i]));
  auto p999 = framePeaks.begin() + static_cast<std::ptrdiff_t>(n * 999 / 1000);
  std::nth_element(framePeaks.begin(), p999, framePeaks.end());
  double gain = std::pow(10.0, -15.0 / 20.0) / rms;
  gain = std::min({gain, ceiling * 1.25 / std::max(1e-9, double(*p999)), ceiling * 2.8 / peak});
  std::vector<float> need(n);  // gain each frame may have at most
  for (size_t i = 0; i < n; ++i) {
    const double level = gain * std::max(std::fabs(audio->left[i]), std::fabs(audio->right[i]));
    need[i] = static_cast<float>(level > ceiling ? ceiling / level : 1.0);
  }
  // Look-ahead limiter: the smallest needed gain in a window around each frame, a slow
  // release, then a box average over the same window. Every averaged value comes from windows
  // that contain the frame, so it never exceeds what the frame needs, and the gain moves
  // smoothly (no clicks).
  const int window = kSampleRate / 400;  // 2.5 ms either side
  std::vector<float> lowest(n);
  std::deque<size_t> q;
  for (size_t i = 0, j = 0; i < n; ++i) {
    const size_t hi = std::min(n - 1, i + window);
    while (j <= hi) {
      while (!q.empty() && need[q.back()] >= need[j]) q.pop_back();
      q.push_back(j++);
    }
    while (q.front() + window < i) q.pop_front();
    lowest[i] = need[q.front()];
  }
  const double release = 1.0 - std::exp(-1.0 / (0.08 * kSampleRate));
  double held = 1.0;
  for (size_t i = 0; i < n; ++i) {
    held = std::min<double>(lowest[i], held + (1.0 - held) * release);
    lowest[i] = static_cast<float>(held);
  }
  std::vector<double> prefix(n + 1, 0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + lowest[i];
  const size_t fadeFrames = std::min(n, static_cast<size_t>(fadeSeconds * kSampleRate));
  for (size_t i = 0; i < n; ++i) {
    const size_t lo = i >= size_t(window) ? i - window : 0;
    const size_t hi = std::min(n, i + window + 1);
    double g = gain * (prefix[hi] - prefix[lo]) / double(hi - lo);
    if (i + fadeFrames >= n && fadeFrames > 0) {
      const double t = double(n - i) / fadeFrames;  // 1 -> 0
      g *= t * t;
    }
    audio->left[i] = static_cast<float>(std::clamp(audio->left[i] * g, -ceiling, ceiling));
    audio->right[i] = static_cast<float>(std::clamp(audio->right[i] * g, -ceiling, ceiling));
  }
}

void MasterEffect(Audio* audio, double peak) {
  size_t n = audio->left.size();
  double top = 0;
  for (size_t i = 0; i < n; ++i)
    top = std::max({top, double(std::fabs(audio->left[i])), double(std::fabs(audio->right[i]))});
  if (top <= 1e-9) return;
  const double gain = peak / top;
  // Trim the tail once it has died away below -60 dB of the peak.
  while (n > 0 && std::fabs(audio->left[n - 1]) * gain < 1e-3 &&
         std::fabs(audio->right[n - 1]) * gain < 1e-3)
    --n;
  n = std::min(audio->left.size(), n + kSampleRate / 50);
  audio->left.resize(n);
  audio->right.resize(n);
  const size_t fade = std::min<size_t>(n, kSampleRate / 50);
  for (size_t i = 0; i < n; ++i) {
    double g = gain;
    if (i + fade >= n) g *= double(n - i) / fade;
    audio->left[i] = static_cast<float>(audio->left[i] * g);
    audio->right[i] = static_cast<float>(audio->right[i] * g);
  }
}

namespace {

uint32_t OggCrc(const unsigned char* data, size_t size) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

// libsndfile gives every Ogg stream a random serial number; a fixed one (and the page
// checksums redone) makes the same song the same bytes.
bool FixOggSerial(const std::string& file, uint32_t serial) {
  // The song just rendered: a few MB; the limit only guards against a file swapped in.
  std::string bytes, why;
  if (!ReadWholeFile(file, 256 * kMebibyte, bytes, why)) return false;
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  size_t pos = 0;
  while (pos + 27 <= bytes.size()) {
    if (bytes.compare(pos, 4, "OggS") != 0) return false;
    const size_t segments = data[pos + 26];
    if (pos + 27 + segments > bytes.size()) return false;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += data[pos + 27 + i];
    const size_t page = 27 + segments + body;
    if (pos + page > bytes.size()) return false;
    for (int i = 0; i < 4; ++i) data[pos + 14 + i] = static_cast<unsigned char>(serial >> (8 * i));
    for (int i = 0; i < 4; ++i) data[pos + 22 + i] = 0;
    const uint32_t crc = OggCrc(data + pos, page);
    for (int i = 0; i < 4; ++i) data[pos + 22 + i] = static_cast<unsigned char>(crc >> (8 * i));
    pos += page;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

bool WriteSound(const std::string& path, const Audio& audio, int format, double quality,
                std::string* error) {
  const std::string temporary = TemporaryPathFor(path);
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 2;
  info.format = format;
  SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
  if (!file) {
    *error = path + ": cannot be written (" + sf_strerror(nullptr) + ")";
    return false;
  }
  if (quality >= 0) sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  std::vector<float> interleaved;
  const size_t n = audio.left.size();
  bool ok = true;
  for (size_t start = 0; start < n && ok; start += 4096) {
    const size_t count = std::min<size_t>(4096, n - start);
    interleaved.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
      interleaved[2 * i] = audio.left[start + i];
      interleaved[2 * i + 1] = audio.right[start + i];
    }
    ok = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(count)) ==
         static_cast<sf_count_t>(count);
  }
  ok = sf_close(file) == 0 && ok;
  if (ok && (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) ok = FixOggSerial(temporary, 0x7A62u);
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    *error = path + ": cannot be written";
    return false;
  }
  return CommitTemporary(temporary, path, error);
}

}  // namespace

bool WriteOgg(const std::string& path, const Audio& audio, double quality, std::string* error) {
  return WriteSound(path, audio, SF_FORMAT_OGG | SF_FORMAT_VORBIS, quality, error);
}

bool WriteWav(const std::string& path, const Audio& audio, std::string* error) {
  return WriteSound(path, audio, SF_FORMAT_WAV | SF_FORMAT_PCM_16, -1, error);
}

}  // namespace zb::compose
