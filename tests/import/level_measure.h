#pragma once
// How an imported level plays to a listener, measured on the song with the test's own onset
// detector: corners a second, the longest stretch without a corner where the music is busy,
// and the share of corners on a heard attack.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pulse_songs.h"

namespace zb::import_test {

struct LevelFigures {
  double cornersPerSecond = 0;
  double busiestSecond = 0;    // the most corners in any 4 s, a second
  double longestBusyHole = 0;  // seconds without a corner where the song has attacks
  double holeFrom = 0;         // where it starts
  double onAttack = 0;         // share of corners within 20 ms of an onset
};

// The song's loudness over [from, to) seconds, in dB (RMS).
inline double LoudnessDb(const std::vector<float>& samples, int rate, double from, double to) {
  const size_t a = static_cast<size_t>(std::max(0.0, from) * rate);
  const size_t b = std::min(samples.size(), static_cast<size_t>(std::max(0.0, to) * rate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return 10 * std::log10(sum / static_cast<double>(std::max<size_t>(1, b - a)) + 1e-12);
}

// `corners` in song time, the start tap left out, on the song `samples` at `rate` whose onsets
// are `onsets`. A hole is counted from `runIn` on (the ball rolls that long before any corner).
inline LevelFigures MeasureLevel(const std::vector<double>& corners,
                                 const std::vector<FluxOnset>& onsets,
                                 const std::vector<float>& samples, int rate, double runIn = 1.5) {
  LevelFigures f;
  if (corners.size() < 2 || onsets.empty()) return f;
  f.cornersPerSecond = static_cast<double>(corners.size() - 1) / (corners.back() - corners.front());
  for (size_t i = 0; i < corners.size(); ++i) {
    const auto to = std::lower_bound(corners.begin(), corners.end(), corners[i] + 4);
    f.busiestSecond = std::max(f.busiestSecond, static_cast<double>(to - corners.begin() - i) / 4);
  }
  std::vector<double> strengths;
  for (const FluxOnset& o : onsets) strengths.push_back(o.strength);
  std::nth_element(strengths.begin(), strengths.begin() + static_cast<long>(strengths.size() / 2),
                   strengths.end());
  const double normal = 0.5 * strengths[strengths.size() / 2];
  // A stretch counts as busy when it has at least one attack of normal strength a second and
  // is within 10 dB of the song's loudness (a quiet intro or break stays empty).
  const double songDb = LoudnessDb(samples, rate, 0, static_cast<double>(samples.size()) / rate);
  std::vector<double> edges = corners;
  edges.insert(edges.begin(), std::max(runIn, onsets.front().time));
  edges.push_back(onsets.back().time);
  for (size_t i = 1; i < edges.size(); ++i) {
    const double from = edges[i - 1], to = edges[i];
    if (to - from <= f.longestBusyHole) continue;
    size_t loud = 0;
    for (const FluxOnset& o : onsets)
      if (o.time > from && o.time < to && o.strength >= normal) ++loud;
    if (static_cast<double>(loud) >= (to - from) &&
        LoudnessDb(samples, rate, from, to) > songDb - 10)
      f.longestBusyHole = to - from, f.holeFrom = from;
  }
  size_t near = 0;
  for (double c : corners) {
    auto it = std::lower_bound(onsets.begin(), onsets.end(), c,
                               [](const FluxOnset& o, double v) { return o.time < v; });
    double d = 1e9;
    if (it != onsets.end()) d = std::min(d, it->time - c);
    if (it != onsets.begin()) d = std::min(d, c - (it - 1)->time);
    if (d <= 0.020) ++near;
  }
  f.onAttack = static_cast<double>(near) / static_cast<double>(corners.size());
  return f;
}

// The tempo of `beats` between two times: the median gap, as BPM.
inline double TempoBetween(const std::vector<double>& beats, double from, double to) {
  std::vector<double> gaps;
  for (size_t i = 1; i < beats.size(); ++i)
    if (beats[i - 1] >= from && beats[i] <= to) gaps.push_back(beats[i] - beats[i - 1]);
  if (gaps.empty()) return 0;
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
  return 60 / gaps[gaps.size() / 2];
}

}  // namespace zb::import_test
