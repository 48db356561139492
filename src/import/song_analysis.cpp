#include "import/song_analysis.h"

#include <aubio/aubio.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif
#include <ebur128.h>
#include <fcntl.h>
#include <qm-dsp/dsp/onsets/DetectionFunction.h>
#include <qm-dsp/dsp/tempotracking/TempoTrackV2.h>
#ifndef __EMSCRIPTEN__
#include <sndfile.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/compat/threads.h"

namespace zb {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The detectors run on the song brought down to about 11 kHz (the drums' attacks are well
// below 5 kHz), a quarter of the work at 44.1 kHz, with a hop of about 6 ms.
constexpr int kAnalysisRate = 11025;

// Every `factor`-th sample of a signal after a windowed-sinc low-pass at the new Nyquist,
// made as the signal comes in: it keeps only the samples the next output needs.
class Decimator {
 public:
  explicit Decimator(int factor, size_t expectedInput = 0)
      : factor_(std::max(1, factor)), half_(kTaps * factor_) {
    out_.reserve(expectedInput / static_cast<size_t>(factor_) + 1);
    if (factor_ == 1) return;
    kernel_.resize(static_cast<size_t>(2 * half_ + 1));
    double sum = 0;
    for (int i = -half_; i <= half_; ++i) {
      const double x = static_cast<double>(i) / factor_;
      const double sinc = i == 0 ? 1.0 : std::sin(kPi * x * 0.9) / (kPi * x * 0.9);
      const double window = 0.54 + 0.46 * std::cos(kPi * i / half_);
      kernel_[static_cast<size_t>(i + half_)] = static_cast<float>(sinc * window);
      sum += sinc * window;
    }
    for (float& k : kernel_) k = static_cast<float>(k / sum);
  }

  void Push(const float* samples, size_t count) {
    if (factor_ == 1) {
      out_.insert(out_.end(), samples, samples + count);
      return;
    }
    held_.insert(held_.end(), samples, samples + count);
    received_ += static_cast<long>(count);
    // An output is made once every sample of its kernel has come.
    while (Centre() + half_ < received_) Emit(received_);
    // Samples no later output reaches are dropped, a good many at a time.
    const long needed = Centre() - half_ - heldFrom_;
    if (needed > 1 << 16) {
      held_.erase(held_.begin(), held_.begin() + needed);
      heldFrom_ += needed;
    }
  }

  // The outputs of the whole signal: one for every `factor` samples, the signal taken as
  // silent past its end.
  std::vector<float> Finish() {
    if (factor_ > 1)
      while (static_cast<long>(out_.size()) < received_ / factor_) Emit(received_);
    return std::move(out_);
  }

 private:
  static constexpr int kTaps = 8;  // either side, per unit of `factor`
  long Centre() const { return static_cast<long>(out_.size()) * factor_; }
  void Emit(long end) {
    const long centre = Centre();
    float acc = 0;
    for (int i = -half_; i <= half_; ++i) {
      const long at = centre + i;
      if (at >= 0 && at < end)
        acc += kernel_[static_cast<size_t>(i + half_)] * held_[static_cast<size_t>(at - heldFrom_)];
    }
    out_.push_back(acc);
  }

  int factor_;
  int half_;
  std::vector<float> kernel_;
  std::vector<float> held_;  // the signal from sample heldFrom_ on
  long heldFrom_ = 0;
  long received_ = 0;
  std::vector<float> out_;
};

// aubio is loaded when a song is first analysed, not with the game: Debian's build of it
// brings in the whole of FFmpeg, about a hundred libraries and 50 ms of every start.
struct AubioCalls {
  decltype(&::new_aubio_onset) new_aubio_onset = nullptr;
  decltype(&::aubio_onset_set_threshold) aubio_onset_set_threshold = nullptr;
  decltype(&::aubio_onset_set_minioi_s) aubio_onset_set_minioi_s = nullptr;
  decltype(&::aubio_onset_set_silence) aubio_onset_set_silence = nullptr;
  decltype(&::del_aubio_onset) del_aubio_onset = nullptr;
  decltype(&::aubio_onset_do) aubio_onset_do = nullptr;
  decltype(&::aubio_onset_get_last_s) aubio_onset_get_last_s = nullptr;
  decltype(&::aubio_onset_get_descriptor) aubio_onset_get_descriptor = nullptr;
  decltype(&::new_aubio_tempo) new_aubio_tempo = nullptr;
  decltype(&::del_aubio_tempo) del_aubio_tempo = nullptr;
  decltype(&::aubio_tempo_do) aubio_tempo_do = nullptr;
  decltype(&::aubio_tempo_get_last_s) aubio_tempo_get_last_s = nullptr;
  decltype(&::aubio_tempo_get_bpm) aubio_tempo_get_bpm = nullptr;
  decltype(&::new_fvec) new_fvec = nullptr;
  decltype(&::del_fvec) del_fvec = nullptr;
  std::string missing;  // empty once every call is found
};

const AubioCalls& Aubio() {
#ifdef __EMSCRIPTEN__
  // The page's import worker links aubio itself: nothing to load.
  static const AubioCalls calls = [] {
    AubioCalls c;
    c.new_aubio_onset = ::new_aubio_onset;
    c.aubio_onset_set_threshold = ::aubio_onset_set_threshold;
    c.aubio_onset_set_minioi_s = ::aubio_onset_set_minioi_s;
    c.aubio_onset_set_silence = ::aubio_onset_set_silence;
    c.del_aubio_onset = ::del_aubio_onset;
    c.aubio_onset_do = ::aubio_onset_do;
    c.aubio_onset_get_last_s = ::aubio_onset_get_last_s;
    c.aubio_onset_get_descriptor = ::aubio_onset_get_descriptor;
    c.new_aubio_tempo = ::new_aubio_tempo;
    c.del_aubio_tempo = ::del_aubio_tempo;
    c.aubio_tempo_do = ::aubio_tempo_do;
    c.aubio_tempo_get_last_s = ::aubio_tempo_get_last_s;
    c.aubio_tempo_get_bpm = ::aubio_tempo_get_bpm;
    c.new_fvec = ::new_fvec;
    c.del_fvec = ::del_fvec;
    return c;
  }();
  return calls;
#else
  static const AubioCalls calls = [] {
    AubioCalls c;
    void* library = dlopen("libaubio.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      c.missing = std::string("the beat finder's library is missing (") + dlerror() +
                  "): install aubio (libaubio5)";
      return c;
    }
    auto find = [&](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
      if (!call && c.missing.empty())
        c.missing = std::string("the beat finder's library lacks ") + name;
    };
    find(c.new_aubio_onset, "new_aubio_onset");
    find(c.aubio_onset_set_threshold, "aubio_onset_set_threshold");
    find(c.aubio_onset_set_minioi_s, "aubio_onset_set_minioi_s");
    find(c.aubio_onset_set_silence, "aubio_onset_set_silence");
    find(c.del_aubio_onset, "del_aubio_onset");
    find(c.aubio_onset_do, "aubio_onset_do");
    find(c.aubio_onset_get_last_s, "aubio_onset_get_last_s");
    find(c.aubio_onset_get_descriptor, "aubio_onset_get_descriptor");
    find(c.new_aubio_tempo, "new_aubio_tempo");
    find(c.del_aubio_tempo, "del_aubio_tempo");
    find(c.aubio_tempo_do, "aubio_tempo_do");
    find(c.aubio_tempo_get_last_s, "aubio_tempo_get_last_s");
    find(c.aubio_tempo_get_bpm, "aubio_tempo_get_bpm");
    find(c.new_fvec, "new_fvec");
    find(c.del_fvec, "del_fvec");
    return c;
  }();
  return calls;
#endif
}

// One aubio onset detector. Made on the calling thread (the FFT library's planner is not
// thread-safe), then run on any.
class OnsetDetector {
 public:
  OnsetDetector(int rate, const char* method, float threshold, uint_t window, uint_t hop)
      : hop_(hop),
        detector_(Aubio().new_aubio_onset(method, window, hop, static_cast<uint_t>(rate))) {
    if (!detector_) return;
    Aubio().aubio_onset_set_threshold(detector_, threshold);
    Aubio().aubio_onset_set_minioi_s(detector_, 0.06f);
    Aubio().aubio_onset_set_silence(detector_, -60);
  }
  ~OnsetDetector() {
    if (detector_) Aubio().del_aubio_onset(detector_);
  }
  OnsetDetector(const OnsetDetector&) = delete;
  OnsetDetector& operator=(const OnsetDetector&) = delete;

  std::vector<Onset> Run(const std::vector<float>& samples) {
    std::vector<Onset> onsets;
    if (!detector_) return onsets;
    fvec_t* in = Aubio().new_fvec(hop_);
    fvec_t* out = Aubio().new_fvec(1);
    for (size_t at = 0; at + hop_ <= samples.size(); at += hop_) {
      std::copy_n(samples.begin() + static_cast<long>(at), hop_, in->data);
      Aubio().aubio_onset_do(detector_, in, out);
      if (out->data[0] > 0) {
        const double t = Aubio().aubio_onset_get_last_s(detector_);
        if (t > 0) onsets.push_back({t, Aubio().aubio_onset_get_descriptor(detector_)});
      }
    }
    Aubio().del_fvec(out);
    Aubio().del_fvec(in);
    return onsets;
  }

 private:
  uint_t hop_;
  aubio_onset_t* detector_;
};

// aubio's beat tracker: its beats and its tempo.
class BeatTracker {
 public:
  static constexpr uint_t kHop = 128;
  explicit BeatTracker(int rate)
      : tempo_(Aubio().new_aubio_tempo("default", 512, kHop, static_cast<uint_t>(rate))) {}
  ~BeatTracker() {
    if (tempo_) Aubio().del_aubio_tempo(tempo_);
  }
  BeatTracker(const BeatTracker&) = delete;
  BeatTracker& operator=(const BeatTracker&) = delete;

  std::vector<double> Run(const std::vector<float>& samples, double& bpm) {
    std::vector<double> beats;
    bpm = 0;
    if (!tempo_) return beats;
    fvec_t* in = Aubio().new_fvec(kHop);
    fvec_t* out = Aubio().new_fvec(1);
    for (size_t at = 0; at + kHop <= samples.size(); at += kHop) {
      std::copy_n(samples.begin() + static_cast<long>(at), kHop, in->data);
      Aubio().aubio_tempo_do(tempo_, in, out);
      if (out->data[0] > 0) beats.push_back(Aubio().aubio_tempo_get_last_s(tempo_));
    }
    bpm = Aubio().aubio_tempo_get_bpm(tempo_);
    Aubio().del_fvec(out);
    Aubio().del_fvec(in);
    return beats;
  }

 private:
  aubio_tempo_t* tempo_;
};

// The low band: a fourth-order low-pass (two biquads) near 150 Hz, brought down four
// times further, a block at a time (no copy of the song at the analysis rate).
std::vector<float> LowBandDecimated(const std::vector<float>& samples, int rate) {
  const double w = 2 * kPi * 150.0 / rate, q = 0.7071;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
  const double a0 = 1 + alpha;
  const double b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, b2 = b0;
  const double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  Decimator decimator(4, samples.size());
  std::vector<float> block;
  double x1[2] = {0, 0}, x2[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};
  for (size_t from = 0; from < samples.size(); from += 4096) {
    const size_t to = std::min(samples.size(), from + 4096);
    block.clear();
    for (size_t i = from; i < to; ++i) {
      double x = samples[i];
      for (int s = 0; s < 2; ++s) {
        const double y = b0 * x + b1 * x1[s] + b2 * x2[s] - a1 * y1[s] - a2 * y2[s];
        x2[s] = x1[s], x1[s] = x, y2[s] = y1[s], y1[s] = y;
        x = y;
      }
      block.push_back(static_cast<float>(x));
    }
    decimator.Push(block.data(), block.size());
  }
  return decimator.Finish();
}

// Onset weights: the strength over the median, capped, so a few loud hits do not decide
// the grid alone.
std::vector<double> Weights(const std::vector<Onset>& onsets) {
  std::vector<double> s;
  for (const Onset& o : onsets) s.push_back(o.strength);
  if (s.empty()) return s;
  std::vector<double> sorted = s;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                   sorted.end());
  const double median = std::max(1e-9, sorted[sorted.size() / 2]);
  for (double& v : s) v = std::clamp(v / median, 0.0, 3.0);
  return s;
}

constexpr double kKernel = 0.015;  // seconds: how near a grid line an onset counts

// How well the grid of `period` fits the onsets at its best phase: the weighted share of
// onsets within kKernel of a grid line (a triangular kernel), less the share a grid of
// that period would catch from onsets strewn at random. Sets `phase`.
double GridScore(const std::vector<Onset>& onsets, const std::vector<double>& weights,
                 double period, double& phase) {
  constexpr double kBin = 0.001;
  const int bins = std::max(8, static_cast<int>(std::lround(period / kBin)));
  std::vector<double> histogram(static_cast<size_t>(bins), 0);
  double total = 0;
  for (size_t i = 0; i < onsets.size(); ++i) {
    double p = std::fmod(onsets[i].time, period) / period;
    int b = static_cast<int>(p * bins);
    histogram[static_cast<size_t>(std::clamp(b, 0, bins - 1))] += weights[i];
    total += weights[i];
  }
  if (total <= 0) return 0;
  const int half = std::max(1, static_cast<int>(kKernel / period * bins));
  double best = -1;
  int bestBin = 0;
  for (int b = 0; b < bins; ++b) {
    double v = 0;
    for (int d = -half; d <= half; ++d)
      v += histogram[static_cast<size_t>((b + d + bins) % bins)] *
           (1.0 - std::abs(d) / static_cast<double>(half + 1));
    if (v > best) best = v, bestBin = b;
  }
  phase = (bestBin + 0.5) * period / bins;
  return best / total - kKernel / period;
}

// The period near `guess` (within +-`spread`) whose grid fits best, coarse then fine.
double RefinePeriod(const std::vector<Onset>& onsets, const std::vector<double>& weights,
                    double guess, double spread, double songSeconds) {
  double best = guess, bestScore = -1e9, phase = 0;
  // A step that moves the last beat of the song by a few milliseconds.
  const double beats = std::max(8.0, songSeconds / guess);
  const double step = std::max(0.004 / beats, 2e-6);  // seconds of period
  double lo = guess * (1 - spread), hi = guess * (1 + spread);
  double coarse = step * 8;
  for (double p = lo; p <= hi; p += coarse) {
    const double s = GridScore(onsets, weights, p, phase);
    if (s > bestScore) bestScore = s, best = p;
  }
  const double centre = best;
  for (double p = centre - coarse; p <= centre + coarse; p += step) {
    const double s = GridScore(onsets, weights, p, phase);
    if (s > bestScore) bestScore = s, best = p;
  }
  return best;
}

// Weighted share of onsets within `tolerance` of a line of the grid.
double ShareOnGrid(const std::vector<Onset>& onsets, const std::vector<double>& weights,
                   double period, double phase, double tolerance) {
  double on = 0, total = 0;
  for (size_t i = 0; i < onsets.size(); ++i) {
    double d = std::fmod(onsets[i].time - phase, period);
    if (d < 0) d += period;
    d = std::min(d, period - d);
    if (d <= tolerance) on += weights[i];
    total += weights[i];
  }
  return total > 0 ? on / total : 0;
}

// Whether the grid holds from start to end: in each stretch of 16 beats the onsets near the
// grid sit on it, not drifted off to one side.
bool GridHolds(const std::vector<Onset>& onsets, const BeatGrid& grid) {
  const double stretch = 16 * grid.period;
  if (onsets.empty()) return false;
  const double end = onsets.back().time;
  int stretches = 0, drifted = 0;
  for (double from = onsets.front().time; from < end; from += stretch) {
    std::vector<double> offsets;
    for (const Onset& o : onsets) {
      if (o.time < from || o.time >= from + stretch) continue;
      double d = std::fmod(o.time - grid.phase, grid.period / 2);
      if (d < 0) d += grid.period / 2;
      if (d > grid.period / 4) d -= grid.period / 2;
      if (std::abs(d) < grid.period / 8) offsets.push_back(d);
    }
    if (offsets.size() < 6) continue;
    std::nth_element(offsets.begin(), offsets.begin() + static_cast<long>(offsets.size() / 2),
                     offsets.end());
    ++stretches;
    if (std::abs(offsets[offsets.size() / 2]) > 0.025) ++drifted;
  }
  return stretches > 0 && drifted * 8 <= stretches;
}

}  // namespace

struct StreamedSong::Parts {
  Parts(int rate, int channels, long expectedFrames)
      : channels(channels),
        decimator(std::max(1, rate / kAnalysisRate),
                  static_cast<size_t>(std::max(0L, expectedFrames))) {
    song.rate = rate;
    song.channels = channels;
    song.analysisRate = rate / std::max(1, rate / kAnalysisRate);
    song.stretchFrames = std::max(1, rate / 500);
    const size_t stretches =
        static_cast<size_t>(std::max(0L, expectedFrames) / song.stretchFrames + 1);
    song.stretchEnergy.reserve(stretches);
    song.stretchBrightness.reserve(stretches);
    loudness = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                            EBUR128_MODE_I);
  }
  ~Parts() {
    if (loudness) ebur128_destroy(&loudness);
  }

  // The channels averaged, frame by frame, into the copies the analysis keeps.
  void Add(const float* interleaved, long frames) {
    if (frames <= 0) return;
    if (loudness) ebur128_add_frames_float(loudness, interleaved, static_cast<size_t>(frames));
    mono.resize(static_cast<size_t>(frames));
    for (long f = 0; f < frames; ++f) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
      mono[static_cast<size_t>(f)] = sum / static_cast<float>(channels);
    }
    decimator.Push(mono.data(), mono.size());
    for (const float sample : mono) AddToStretch(sample);
  }

  // Frame 0 starts no stretch: each stretch's first difference reaches back one frame.
  void AddToStretch(float sample) {
    const long at = song.frames++;
    if (at > 0) {
      const double v = sample;
      const double dv = v - previous;
      energy += v * v;
      brightness += dv * dv;
      if (++inStretch == song.stretchFrames) {
        song.stretchEnergy.push_back(energy / song.stretchFrames);
        song.stretchBrightness.push_back(brightness / song.stretchFrames);
        energy = brightness = 0;
        inStretch = 0;
      }
    }
    previous = sample;
  }

  int channels;
  DecodedSong song;
  Decimator decimator;
  ebur128_state* loudness = nullptr;
  std::vector<float> mono;  // the block being added, its channels averaged
  float previous = 0;
  double energy = 0, brightness = 0;
  int inStretch = 0;
};

StreamedSong::StreamedSong(int rate, int channels, long expectedFrames)
    : parts_(std::make_unique<Parts>(rate, channels, expectedFrames)) {}

StreamedSong::~StreamedSong() = default;

void StreamedSong::Add(const float* interleaved, long frames) {
  parts_->Add(interleaved, frames);
}

DecodedSong StreamedSong::Finish() {
  DecodedSong song = std::move(parts_->song);
  song.analysis = parts_->decimator.Finish();
  double loudness = 0;
  if (parts_->loudness && ebur128_loudness_global(parts_->loudness, &loudness) == EBUR128_SUCCESS &&
      std::isfinite(loudness) && loudness >= -70)
    song.loudness = loudness;
  return song;
}

#ifndef __EMSCRIPTEN__
// The page decodes a song with the browser's own decoder (song_decode_page.cpp).
namespace {

// The song's file, opened without waiting on a pipe and checked on the open descriptor
// (not on its name, which may be swapped in between). -1 and `error` when it is no song.
int OpenSongFile(const std::filesystem::path& file, std::string& error) {
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int why = errno;
    error = file.string() + (why == ENOENT || why == ENOTDIR
                                 ? std::string(": no such file")
                                 : std::string(": cannot be read (") + std::strerror(why) + ")");
    return -1;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    error = file.string() + ": not a regular file";
    return -1;
  }
  // A regular file never waits; the decoder reads it as any other.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string Seconds(double seconds) {
  return std::to_string(static_cast<long>(seconds)) + " s";
}

}  // namespace

std::optional<DecodedSong> DecodeSong(const std::filesystem::path& file, std::string& error) {
  const std::string shown = file.string();
  const int fd = OpenSongFile(file, error);
  if (fd < 0) return std::nullopt;
  SF_INFO info{};
  SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  auto refuse = [&](std::string why) -> std::optional<DecodedSong> {
    if (sf) sf_close(sf);
    close(fd);
    error = shown + ": " + why;
    return std::nullopt;
  };
  if (!sf) {
    // A file cut short in its header is a song's file all the same, one that is damaged.
    const bool malformed = sf_error(nullptr) == SF_ERR_MALFORMED_FILE;
    return refuse(std::string(malformed ? "damaged: it cannot be read ("
                                        : "not an audio file the game can read (") +
                  sf_strerror(nullptr) + ")");
  }
  if (info.samplerate < kLowestSongRate || info.samplerate > kHighestSongRate)
    return refuse("unsupported sample rate (" + std::to_string(info.samplerate) +
                  " Hz); the game reads songs of 8 to 384 kHz");
  if (info.channels <= 0 || info.channels > kMostSongChannels)
    return refuse("unsupported channel count (" + std::to_string(info.channels) +
                  "); the game reads songs of 1 to 8 channels");
  // The length a header gives is not trusted (an OGG without its last page claims 2^63
  // frames): the song is decoded until it ends, or until it is past the longest a level is
  // made from. The header's length, capped there, only sizes the copies.
  const long longest = static_cast<long>(kLongestSongSeconds * info.samplerate);
  const long promised =
      info.frames > 0 ? static_cast<long>(std::min<sf_count_t>(info.frames, longest)) : 0;
  StreamedSong song(info.samplerate, info.channels, promised);
  constexpr long kBlockFrames = 4096;
  std::vector<float> block(static_cast<size_t>(kBlockFrames * info.channels));
  long frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(sf, block.data(), kBlockFrames);
    if (got <= 0) break;
    song.Add(block.data(), static_cast<long>(got));
    frames += static_cast<long>(got);
    if (frames > longest)
      return refuse("longer than 20 minutes; a level is made from a shorter song");
  }
  // Damaged: the decoder gave up, or stopped a second or more before the header's end.
  const bool damaged = sf_error(sf) != SF_ERR_NO_ERROR ||
                       (info.frames > 0 && info.frames - frames >= info.samplerate);
  sf_close(sf);
  sf = nullptr;
  close(fd);
  DecodedSong decoded = song.Finish();
  decoded.damaged = damaged;
  if (damaged && decoded.Seconds() < kShortestSongSeconds) {
    error = shown + ": damaged: only " + Seconds(decoded.Seconds()) +
            " of it can be read; a level needs a song of at least 20 s";
    return std::nullopt;
  }
  if (frames == 0) {
    error = shown + ": holds no sound";
    return std::nullopt;
  }
  return decoded;
}

#endif  // __EMSCRIPTEN__

std::string BeatFinderMissing() {
  return Aubio().missing;
}

namespace {

// The Queen Mary tracker: a complex-domain detection function, then a tracker that follows
// the tempo's path through the song. A second opinion beside aubio's, steadier on a song
// whose tempo moves.
std::vector<double> QueenMaryBeats(const std::vector<float>& samples, int rate) {
  const unsigned step = static_cast<unsigned>(std::max(32, rate / 86)), frame = 2 * step;
  DFConfig config{};
  config.stepSize = step;
  config.frameLength = frame;
  config.DFType = DF_COMPLEXSD;
  config.dbRise = 3;
  config.adaptiveWhitening = false;
  config.whiteningRelaxCoeff = -1;
  config.whiteningFloor = -1;
  DetectionFunction detection(config);
  std::vector<double> df, buffer(frame);
  df.reserve(samples.size() / step + 1);
  for (size_t at = 0; at + frame <= samples.size(); at += step) {
    for (unsigned i = 0; i < frame; ++i) buffer[i] = samples[at + i];
    df.push_back(detection.processTimeDomain(buffer.data()));
  }
  if (df.size() < 64) return {};
  // The first values hold the detector's start-up.
  df.erase(df.begin(), df.begin() + 2);
  TempoTrackV2 tracker(static_cast<float>(rate), static_cast<int>(step));
  std::vector<double> periods(df.size()), tempi, beats;
  tracker.calculateBeatPeriod(df, periods, tempi);
  tracker.calculateBeats(df, periods, beats);
  std::vector<double> times;
  for (double b : beats) times.push_back((b + 2) * step / rate + frame / 2.0 / rate);
  return times;
}

// What a listener hears of each onset, for choosing the pulse: the onsets of every band and
// of the low band (a kick is faint to the first), each weighed against the loud ones of its
// own list (the strongest tenth weigh 1), so an accent outweighs a hat and a hundred faint
// onsets outweigh nothing.
void AddHeard(const std::vector<Onset>& onsets, std::vector<Onset>& heard) {
  if (onsets.empty()) return;
  std::vector<double> strengths;
  for (const Onset& o : onsets) strengths.push_back(o.strength);
  const size_t k = static_cast<size_t>(0.9 * static_cast<double>(strengths.size()));
  std::nth_element(strengths.begin(), strengths.begin() + static_cast<long>(k), strengths.end());
  const double loud = std::max(1e-9, strengths[k]);
  for (const Onset& o : onsets) heard.push_back({o.time, std::min(1.0, o.strength / loud)});
}

// A beat with an onset of this weight or more is fully heard.
constexpr double kHeardBeat = 0.5;

// How a row of beats fits what a listener hears: the weighted share of the onsets (within the
// row's span) that fall on a beat, and over the beats the mean of their strongest onset (a
// strong one counting 1). A row at twice the pulse catches every onset but hears half its
// beats weakly; a row at half, or at 2:3, leaves strong onsets between its beats.
struct RowFit {
  double onBeats = 0, beatsHeard = 0;
  double Value() const { return onBeats * beatsHeard * beatsHeard; }
};

RowFit FitOfRow(const std::vector<double>& row, const std::vector<Onset>& onsets,
                const std::vector<double>& weights, double strong, double tolerance = 0.03) {
  RowFit fit;
  if (row.size() < 4 || onsets.empty()) return fit;
  double on = 0, total = 0;
  const double from = row.front() - tolerance, to = row.back() + tolerance;
  for (size_t i = 0; i < onsets.size(); ++i) {
    const double t = onsets[i].time;
    if (t < from || t > to) continue;
    auto it = std::lower_bound(row.begin(), row.end(), t);
    double d = 1e9;
    if (it != row.end()) d = *it - t;
    if (it != row.begin()) d = std::min(d, t - *(it - 1));
    total += weights[i];
    if (d <= tolerance) on += weights[i];
  }
  double heard = 0;
  for (double b : row) {
    auto it = std::lower_bound(onsets.begin(), onsets.end(), b - tolerance,
                               [](const Onset& o, double v) { return o.time < v; });
    double loudest = 0;
    for (; it != onsets.end() && it->time <= b + tolerance; ++it)
      loudest = std::max(loudest, weights[static_cast<size_t>(it - onsets.begin())]);
    heard += std::min(1.0, loudest / strong);
  }
  fit.onBeats = total > 0 ? on / total : 0;
  fit.beatsHeard = heard / static_cast<double>(row.size());
  return fit;
}

// How likely a listener taps this tempo: every tempo from 70 to 150 BPM alike, falling off an
// octave outside (175 BPM weighs 0.8, 200 BPM 0.4, 50 BPM 0.3).
double TappedTempoWeight(double bpm) {
  const double outside = std::max({0.0, std::log2(70 / bpm), std::log2(bpm / 150)});
  return std::exp(-0.5 * (outside / 0.3) * (outside / 0.3));
}

std::vector<double> GridRow(const BeatGrid& grid, double from, double to) {
  std::vector<double> row;
  const long first = static_cast<long>(std::ceil((from - grid.phase) / grid.period));
  for (long k = std::max(0L, first); grid.BeatAt(k) <= to; ++k) row.push_back(grid.BeatAt(k));
  return row;
}

double MedianGap(const std::vector<double>& row) {
  std::vector<double> gaps;
  for (size_t i = 1; i < row.size(); ++i) gaps.push_back(row[i] - row[i - 1]);
  if (gaps.empty()) return 0.5;
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
  return gaps[gaps.size() / 2];
}

// A tracker's beats at the level a listener taps: as they are, every other one (either
// half), or with the points halfway between added; the one that fits best.
std::vector<double> TrackedAtTheTappedLevel(const std::vector<double>& tracked,
                                            const std::vector<Onset>& onsets,
                                            const std::vector<double>& weights, double strong,
                                            double& value) {
  std::vector<std::vector<double>> rows(4);
  rows[0] = tracked;
  for (size_t i = 0; i < tracked.size(); ++i) {
    rows[1 + i % 2].push_back(tracked[i]);
    rows[3].push_back(tracked[i]);
    if (i + 1 < tracked.size()) rows[3].push_back((tracked[i] + tracked[i + 1]) / 2);
  }
  value = -1;
  std::vector<double> best;
  for (const auto& row : rows) {
    if (row.size() < 8) continue;
    const double v =
        FitOfRow(row, onsets, weights, strong).Value() * TappedTempoWeight(60 / MedianGap(row));
    if (v > value) value = v, best = row;
  }
  return best;
}

// The tracked beats where the pulse holds: each moved onto the loudest onset within 30 ms,
// and kept only inside a run of 8 or more beats whose gaps keep within 15 % of their median
// and two thirds of which fall on a strong onset. `heldSeconds` is the time those runs span.
std::vector<double> BeatsWhereThePulseHolds(const std::vector<double>& row,
                                            const std::vector<Onset>& onsets,
                                            const std::vector<double>& weights, double strong,
                                            double& heldSeconds) {
  heldSeconds = 0;
  const size_t n = row.size();
  std::vector<double> moved = row;
  std::vector<bool> onOnset(n, false);
  for (size_t i = 0; i < n; ++i) {
    const double reach = std::min(0.03, 0.08 * MedianGap(row));
    auto it = std::lower_bound(onsets.begin(), onsets.end(), row[i] - reach,
                               [](const Onset& o, double v) { return o.time < v; });
    double bestWeight = 0;
    for (; it != onsets.end() && it->time <= row[i] + reach; ++it) {
      const double w = weights[static_cast<size_t>(it - onsets.begin())];
      if (w > bestWeight) bestWeight = w, moved[i] = it->time;
    }
    onOnset[i] = bestWeight >= strong;
  }
  std::vector<bool> holds(n, false);
  constexpr size_t kReach = 4;
  for (size_t i = 0; i < n; ++i) {
    const size_t from = i >= kReach ? i - kReach : 0, to = std::min(n - 1, i + kReach);
    if (to - from < 6) continue;
    std::vector<double> gaps;
    for (size_t k = from + 1; k <= to; ++k) gaps.push_back(row[k] - row[k - 1]);
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    bool even = true;
    for (double g : gaps) even = even && std::abs(g - median) <= 0.15 * median;
    size_t heard = 0;
    for (size_t k = from; k <= to; ++k) heard += onOnset[k] ? 1 : 0;
    holds[i] = even && heard * 3 >= 2 * (to - from + 1);
  }
  std::vector<double> kept;
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && holds[j] == holds[i]) ++j;
    if (holds[i] && j - i >= 8) {
      kept.insert(kept.end(), moved.begin() + static_cast<long>(i),
                  moved.begin() + static_cast<long>(j));
      heldSeconds += row[j - 1] - row[i];
    }
    i = j;
  }
  return kept;
}

// The weighted share of onsets within 30 ms of a beat of `row` or of a point halfway between.
double ShareOnRowAndHalves(const std::vector<double>& row, const std::vector<Onset>& onsets,
                           const std::vector<double>& weights) {
  std::vector<double> lines;
  for (size_t i = 0; i < row.size(); ++i) {
    lines.push_back(row[i]);
    if (i + 1 < row.size()) lines.push_back((row[i] + row[i + 1]) / 2);
  }
  if (lines.empty()) return 0;
  double on = 0, total = 0;
  for (size_t i = 0; i < onsets.size(); ++i) {
    auto it = std::lower_bound(lines.begin(), lines.end(), onsets[i].time);
    double d = 1e9;
    if (it != lines.end()) d = std::min(d, *it - onsets[i].time);
    if (it != lines.begin()) d = std::min(d, onsets[i].time - *(it - 1));
    if (d <= 0.03) on += weights[i];
    total += weights[i];
  }
  return total > 0 ? on / total : 0;
}

}  // namespace

SongBeats FindBeats(const DecodedSong& song, const PulseSettings& settings) {
  SongBeats out;
  if (!BeatFinderMissing().empty()) return out;
  const int rate = song.analysisRate;
  const std::vector<float>& mono = song.analysis;
  // The four detectors run side by side.
  OnsetDetector all(rate, "specflux", 0.2f, 256, 64);
  OnsetDetector lowBand(rate / 4, "energy", 0.2f, 64, 16);
  BeatTracker tracker(rate);
  double trackerBpm = 0;
  // (Where there are no threads, the page's worker, they run one after another.)
  auto lowThread = std::async(kAheadLaunch, [&] {
    // The low band, brought down four times further.
    out.lowOnsets = lowBand.Run(LowBandDecimated(mono, rate));
  });
  auto trackerThread =
      std::async(kAheadLaunch, [&] { out.trackerBeats = tracker.Run(mono, trackerBpm); });
  auto queenMaryThread =
      std::async(kAheadLaunch, [&] { out.queenMaryBeats = QueenMaryBeats(mono, rate); });
  out.onsets = all.Run(mono);
  lowThread.get();
  trackerThread.get();
  queenMaryThread.get();
  if (out.onsets.size() < 16) return out;

  const std::vector<double> weights = Weights(out.onsets);
  const std::vector<double> lowWeights = Weights(out.lowOnsets);
  std::vector<Onset> heard;
  AddHeard(out.onsets, heard);
  AddHeard(out.lowOnsets, heard);
  std::stable_sort(heard.begin(), heard.end(),
                   [](const Onset& a, const Onset& b) { return a.time < b.time; });
  std::vector<double> heardWeights;
  for (const Onset& o : heard) heardWeights.push_back(o.strength);
  const double strong = kHeardBeat;
  const double firstOnset = out.onsets.front().time, lastOnset = out.onsets.back().time;
  if (!(trackerBpm > 30 && trackerBpm < 400)) trackerBpm = 120;  // no tempo from the tracker
  const double queenMaryPeriod =
      out.queenMaryBeats.size() >= 8 ? MedianGap(out.queenMaryBeats) : 60 / trackerBpm;

  // The grid fitted to the onsets: at half the tracker's period first (it holds every beat
  // of the tracker's level or of the one below), then at every level a listener might tap
  // (2:1, 3:2 and 4:3 either way of that grid and of each tracker's tempo), each scored by
  // how strong onsets fall on its beats, by the tempo range listeners tap, and by whether a
  // tracker agrees.
  const double halfBeat = RefinePeriod(out.onsets, weights, 30 / trackerBpm, 0.06, song.Seconds());
  std::vector<double> periods;
  // A level already considered within `spread` is not fitted again (the fitting is the
  // analysis's slowest part); the levels of the fitted grid are fitted already.
  auto consider = [&](double guess, double spread) {
    if (guess < 60.0 / 230 || guess > 60.0 / 45) return;
    for (double q : periods)
      if (std::abs(q - guess) < std::max(spread, 0.008) * q) return;
    periods.push_back(
        spread > 0 ? RefinePeriod(out.onsets, weights, guess, spread, song.Seconds()) : guess);
  };
  if (settings.bpm > 0) {
    consider(60 / settings.bpm, 0);  // the player's own: laid as it is, phase from the onsets
  } else {
    const double ratios[] = {1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 3.0 / 4, 1,
                             4.0 / 3, 3.0 / 2, 2,       3,       4};
    for (double r : ratios) consider(halfBeat * 2 * r, 0);
    for (double r : ratios) consider(60 / trackerBpm * r, 0.025);
    for (double r : ratios) consider(queenMaryPeriod * r, 0.025);
  }
  std::vector<Onset> tracked;
  for (double t : out.trackerBeats) tracked.push_back({t, 1});
  const std::vector<double> trackedWeights(tracked.size(), 1.0);
  double bestValue = -1;
  for (double period : periods) {
    double phase = 0;
    GridScore(out.onsets, weights, period, phase);
    const bool agreesAubio = std::abs(60 / trackerBpm - period) < 0.03 * period;
    const bool agreesQueenMary = std::abs(queenMaryPeriod - period) < 0.03 * period;
    const double agreement = 1 + 0.1 * agreesAubio + 0.1 * agreesQueenMary;
    // The phase: the grid's best line or a quarter, half or three quarters of a beat on,
    // the low onsets (the kick, the bass) and the tracker settling it between equals.
    for (int j = 0; j < 4; ++j) {
      BeatGrid grid{period, std::fmod(phase + j * period / 4, period)};
      const double value =
          FitOfRow(GridRow(grid, firstOnset, lastOnset), heard, heardWeights, strong).Value() *
          TappedTempoWeight(grid.Bpm()) * agreement;
      const double tie = (out.lowOnsets.size() >= 16 ? 0.02 * ShareOnGrid(out.lowOnsets, lowWeights,
                                                                          period, grid.phase, 0.03)
                                                     : 0) +
                         0.005 * ShareOnGrid(tracked, trackedWeights, period, grid.phase, 0.05);
      if (value + tie > bestValue) bestValue = value + tie, out.grid = grid;
    }
  }
  out.gridFit = ShareOnGrid(out.onsets, weights, out.grid.period / 2, out.grid.phase, 0.03);
  out.steady = GridHolds(out.onsets, out.grid);

  // The trackers' beats, each at the level a listener taps; the better of the two.
  double aubioValue = -1, queenMaryValue = -1;
  const std::vector<double> aubioRow =
      TrackedAtTheTappedLevel(out.trackerBeats, heard, heardWeights, strong, aubioValue);
  const std::vector<double> queenMaryRow =
      TrackedAtTheTappedLevel(out.queenMaryBeats, heard, heardWeights, strong, queenMaryValue);
  const std::vector<double>& row = queenMaryValue >= aubioValue ? queenMaryRow : aubioRow;
  out.trackerFit = ShareOnRowAndHalves(row, out.onsets, weights);
  // A tempo that drifts leaves a grid that holds here and there but fits the song far worse
  // than the trackers, which follow it.
  if (out.trackerFit > out.gridFit + 0.2) out.steady = false;
  if (settings.bpm > 0) out.steady = true;
  if (out.steady) {
    const double end = song.Seconds();
    for (double t = out.grid.phase; t < end; t += out.grid.period) out.beats.push_back(t);
    out.heldSeconds = lastOnset - firstOnset;
    out.pulseFrom = settings.bpm > 0 ? "the tempo asked for" : "the onsets' grid";
  } else {
    out.beats = BeatsWhereThePulseHolds(row, heard, heardWeights, strong, out.heldSeconds);
    if (out.beats.size() >= 2)
      out.grid = {MedianGap(out.beats), std::fmod(out.beats[0], MedianGap(out.beats))};
    out.pulseFrom = "the tracked beats";
  }
  out.activeSeconds = lastOnset - firstOnset;
  if (settings.found) settings.found(out);
  return out;
}

std::string BeatProblem(const SongBeats& beats) {
  if (beats.onsets.size() < 16) return "too few notes to tap";
  if (beats.steady && beats.gridFit >= 0.35) return {};
  // Not one steady tempo: the tracked beats serve where the pulse holds, if it holds for
  // most of the song.
  if (!beats.steady && beats.beats.size() >= 16 && beats.trackerFit >= 0.3 &&
      beats.heldSeconds >= 0.5 * beats.activeSeconds)
    return {};
  return "no steady beat";
}

std::optional<double> IntegratedLoudness(const DecodedSong& song) {
  return song.loudness;
}

float GainFor(double loudness) {
  const double db = std::clamp(kTargetLoudness - loudness, -24.0, 12.0);
  return static_cast<float>(std::pow(10.0, db / 20));
}

}  // namespace zb
