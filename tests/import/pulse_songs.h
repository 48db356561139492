#pragma once
// Songs made by the test to hear a pulse in: drum and bass patterns rendered by code at a
// known tempo (steady, swung, in three, or changing tempo halfway), and an onset detector of
// the test's own (spectral flux, which the import does not use) to judge the corners by.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zb::import_test {

struct PulseSong {
  std::string name;
  double bpm = 120;     // the beat a listener taps
  double laterBpm = 0;  // the beat from halfway on, when the tempo changes
  int beatsPerBar = 4;  // 3: a waltz (bass on one, chords on two and three)
  double swing = 0.5;   // where the off-beat eighth falls in the beat (2/3: swung)
  double seconds = 60;
  // Stretches of song time where the band loses the pulse: each beat's length jumps at
  // random, up to a quarter either way.
  std::vector<std::pair<double, double>> wanders;
  bool WandersAt(double t) const {
    for (const auto& [from, to] : wanders)
      if (t >= from && t < to) return true;
    return false;
  }
};

inline void PrintTo(const PulseSong& s, std::ostream* os) {
  *os << s.name;
}

struct RenderedSong {
  std::vector<float> samples;
  int rate = 22050;
  std::vector<double> beats;  // the true beats
};

namespace detail {

// A small deterministic noise source (the same song on every run).
struct Noise {
  uint32_t state = 12345;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1 << 24) * 2 - 1;
  }
};

inline void AddKick(std::vector<float>& out, int rate, double t, double gain) {
  double phase = 0;
  const size_t at = static_cast<size_t>(t * rate);
  for (int i = 0; i < rate / 4 && at + i < out.size(); ++i) {
    const double x = static_cast<double>(i) / rate;
    phase += 2 * M_PI * (50 + 90 * std::exp(-x / 0.03)) / rate;
    out[at + i] += static_cast<float>(gain * std::exp(-x / 0.12) * std::sin(phase));
  }
}

inline void AddSnare(std::vector<float>& out, int rate, double t, double gain, Noise& noise) {
  const size_t at = static_cast<size_t>(t * rate);
  float last = 0;
  for (int i = 0; i < rate / 5 && at + i < out.size(); ++i) {
    const double x = static_cast<double>(i) / rate;
    const float n = noise.Next();
    const float bright = n - 0.5f * last;  // tilted towards the highs
    last = n;
    out[at + i] +=
        static_cast<float>(gain * (std::exp(-x / 0.06) * 0.7 * bright +
                                   std::exp(-x / 0.04) * 0.5 * std::sin(2 * M_PI * 190 * x)));
  }
}

inline void AddHat(std::vector<float>& out, int rate, double t, double gain, Noise& noise) {
  const size_t at = static_cast<size_t>(t * rate);
  float last = 0;
  for (int i = 0; i < rate / 20 && at + i < out.size(); ++i) {
    const double x = static_cast<double>(i) / rate;
    const float n = noise.Next();
    out[at + i] += static_cast<float>(gain * std::exp(-x / 0.012) * (n - last));
    last = n;
  }
}

// A bass or a chord: a few harmonics, plucked.
inline void AddNote(std::vector<float>& out, int rate, double t, double hz, double gain,
                    double length, int harmonics) {
  const size_t at = static_cast<size_t>(t * rate);
  for (int i = 0; i < static_cast<int>(length * rate) && at + i < out.size(); ++i) {
    const double x = static_cast<double>(i) / rate;
    double v = 0;
    for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * M_PI * hz * h * x) / h;
    const double attack = std::min(1.0, x / 0.003);
    out[at + i] += static_cast<float>(gain * attack * std::exp(-x / (length / 3)) * v);
  }
}

}  // namespace detail

// The song: kick on one and three, a snare accented on two and four, hats on the eighths
// (swung when asked), a bass note on each kick; a waltz has the bass on one and a chord on
// two and three. Every hit's loudness varies a little, as a drummer's does.
inline RenderedSong Render(const PulseSong& s) {
  RenderedSong r;
  const int rate = r.rate;
  r.samples.assign(static_cast<size_t>((s.seconds + 1) * rate), 0.0f);
  detail::Noise noise, velocity{777};
  const double roots[] = {55, 55 * 1.335, 55 * 1.19, 55 * 1.5};
  double t = 1.0;
  for (long beat = 0; t < s.seconds - 1; ++beat) {
    const double bpm = s.laterBpm > 0 && t >= s.seconds / 2 ? s.laterBpm : s.bpm;
    const double period = 60 / bpm * (s.WandersAt(t) ? 1 + 0.25 * velocity.Next() : 1.0);
    r.beats.push_back(t);
    const int inBar = static_cast<int>(beat % s.beatsPerBar);
    const double root = roots[(beat / (4 * s.beatsPerBar)) % 4];
    const double vary = 0.9 + 0.1 * velocity.Next();
    if (s.beatsPerBar == 3) {
      if (inBar == 0) {
        detail::AddKick(r.samples, rate, t, 0.7 * vary);
        detail::AddNote(r.samples, rate, t, root, 0.35, 0.5, 3);
      } else {
        detail::AddNote(r.samples, rate, t, root * 4, 0.18 * vary, 0.25, 5);
        detail::AddNote(r.samples, rate, t, root * 5, 0.12 * vary, 0.25, 5);
        detail::AddHat(r.samples, rate, t, 0.25 * vary, noise);
      }
      detail::AddHat(r.samples, rate, t + s.swing * period, 0.12 * vary, noise);
    } else {
      if (inBar % 2 == 0) {
        detail::AddKick(r.samples, rate, t, 0.55 * vary);
        detail::AddNote(r.samples, rate, t, root, 0.25, 0.4, 3);
      } else {
        detail::AddSnare(r.samples, rate, t, 0.8 * vary, noise);
      }
      detail::AddHat(r.samples, rate, t, 0.3 * vary, noise);
      detail::AddHat(r.samples, rate, t + s.swing * period, 0.18 * vary, noise);
    }
    t += period;
  }
  return r;
}

// Onsets by spectral flux: 12 ms frames a quarter frame apart, the rise of the log spectrum
// summed over the bins, a peak above the median of the half second around it.
struct FluxOnset {
  double time = 0;
  double strength = 0;
};

inline std::vector<FluxOnset> FluxOnsets(const std::vector<float>& samples, int rate) {
  size_t frame = 64;
  while (frame < static_cast<size_t>(0.012 * rate)) frame *= 2;
  const size_t hop = frame / 4;
  std::vector<double> window(frame);
  for (size_t i = 0; i < frame; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / frame);
  std::vector<std::complex<double>> x(frame);
  std::vector<double> previous(frame / 2, 0), flux;
  for (size_t at = 0; at + frame <= samples.size(); at += hop) {
    for (size_t i = 0; i < frame; ++i) x[i] = samples[at + i] * window[i];
    // An in-place radix-2 FFT.
    for (size_t i = 1, j = 0; i < frame; ++i) {
      size_t bit = frame >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= frame; len <<= 1) {
      const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
      for (size_t i = 0; i < frame; i += len) {
        std::complex<double> wk = 1;
        for (size_t k = 0; k < len / 2; ++k, wk *= w) {
          const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * wk;
          x[i + k] = u + v;
          x[i + k + len / 2] = u - v;
        }
      }
    }
    double rise = 0;
    for (size_t k = 1; k < frame / 2; ++k) {
      const double m = std::log1p(100 * std::abs(x[k]));
      rise += std::max(0.0, m - previous[k]);
      previous[k] = m;
    }
    flux.push_back(rise);
  }
  std::vector<FluxOnset> onsets;
  const double seconds = static_cast<double>(hop) / rate;
  const long around = static_cast<long>(0.25 / seconds),
             peakReach = static_cast<long>(0.03 / seconds);
  double mean = 0;
  for (double f : flux) mean += f;
  mean /= std::max<size_t>(1, flux.size());
  for (long i = 1; i + 1 < static_cast<long>(flux.size()); ++i) {
    bool peak = true;
    for (long k = std::max(0L, i - peakReach);
         peak && k <= std::min<long>(flux.size() - 1, i + peakReach); ++k)
      peak = k == i || flux[static_cast<size_t>(k)] < flux[static_cast<size_t>(i)] ||
             (flux[static_cast<size_t>(k)] == flux[static_cast<size_t>(i)] && k > i);
    if (!peak) continue;
    std::vector<double> near(flux.begin() + std::max(0L, i - around),
                             flux.begin() + std::min<long>(flux.size(), i + around + 1));
    std::nth_element(near.begin(), near.begin() + static_cast<long>(near.size() / 2), near.end());
    if (flux[static_cast<size_t>(i)] < near[near.size() / 2] + 0.3 * mean) continue;
    // The frame whose window's centre the attack has just reached.
    onsets.push_back(
        {(static_cast<double>(i) * hop + frame / 2.0) / rate, flux[static_cast<size_t>(i)]});
  }
  return onsets;
}

}  // namespace zb::import_test
