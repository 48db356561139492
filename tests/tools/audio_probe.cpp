/*
 * Decodes a sound file to mono and measures such samples by mean square energy: where attacks
 * begin, how long a stretch stays quiet, how loud a span is. LoadSound supplies samples and their
 * rate, and the measuring functions take both as plain arguments, so they serve freshly rendered
 * buffers as well. No state is kept between calls. The rate must be the one the samples were made
 * at, since every time in seconds comes from it.
 */
#include "audio_probe.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace zb::compose::test {

std::optional<MonoSound> LoadSound(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return std::nullopt;
  std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
  const sf_count_t read = sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  MonoSound s;
  s.rate = info.samplerate;
  // Sized by the frames actually decoded, which can be fewer than the header announces.
  s.samples.resize(static_cast<size_t>(read));
  for (sf_count_t i = 0; i < read; ++i) {
    float sum = 0;
    for (int c = 0; c < info.channels; ++c) {
      const float v = frames[i * info.channels + c];
      sum += v;
      // Taken per channel before averaging: opposite samples such as 0.9 and -0.9 would average to
      // 0 and hide the peak.
      s.peak = std::max(s.peak, std::fabs(v));
    }
    s.samples[i] = sum / info.channels;
  }
  return s;
}

std::vector<double> DetectOnsets(const std::vector<float>& samples, int rate) {
  const int hop = rate / 500;  // 2 ms
  // Two energies per hop: of the signal (kicks, low toms) and of its first difference
  // (snares, claps, a new tom over the ringing of the last: attacks are bright).
  std::vector<double> plain, bright;
  // Starts at 1 because the difference reads the sample before; a tail shorter than one hop is
  // dropped.
  for (size_t start = 1; start + hop <= samples.size(); start += hop) {
    double e = 0, d = 0;
    for (int i = 0; i < hop; ++i) {
      const double x = samples[start + i];
      const double dx = x - samples[start + i - 1];
      e += x * x;
      d += dx * dx;
    }
    plain.push_back(e / hop);
    bright.push_back(d / hop);
  }
  const double floor = std::pow(10.0, -40.0 / 10.0);
  const double jump = std::pow(10.0, 8.0 / 10.0);
  const int history = 10;  // 20 ms
  auto rises = [&](const std::vector<double>& energy, size_t i) {
    double before = 0;
    for (int k = 1; k <= history; ++k) before += energy[i - k];
    before /= history;
    return energy[i] > floor && energy[i] > jump * (before + 1e-12);
  };
  std::vector<double> onsets;
  double last = -1;
  for (size_t i = history; i < plain.size(); ++i) {
    if (!rises(plain, i) && !rises(bright, i)) continue;
    const double t = double(i * hop + 1) / rate;
    if (t - last > 0.03) onsets.push_back(t);
    // Moves on for unreported rises too, so one long attack gives a single onset.
    last = t;
  }
  return onsets;
}

double LongestQuiet(const std::vector<float>& samples, int rate, double thresholdDb,
                    double untilSeconds) {
  const size_t window = rate / 10;
  const size_t end = std::min(samples.size(), static_cast<size_t>(untilSeconds * rate));
  double longest = 0, run = 0;
  for (size_t start = 0; start + window <= end; start += window) {
    double e = 0;
    for (size_t i = 0; i < window; ++i) e += double(samples[start + i]) * samples[start + i];
    const double db = 10 * std::log10(e / window + 1e-20);
    run = db < thresholdDb ? run + 0.1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

double RmsDb(const std::vector<float>& samples, int rate, double from, double to) {
  const size_t a = std::min(samples.size(), static_cast<size_t>(std::max(0.0, from) * rate));
  const size_t b = std::min(samples.size(), static_cast<size_t>(std::max(0.0, to) * rate));
  // An empty span reads as digital silence does: 10 * log10(1e-20) is -200.
  if (b <= a) return -200;
  double e = 0;
  for (size_t i = a; i < b; ++i) e += double(samples[i]) * samples[i];
  return 10 * std::log10(e / double(b - a) + 1e-20);
}

}  // namespace zb::compose::test
