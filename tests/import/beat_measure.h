#pragma once
// How well found beats match true ones: the F-measure of the usual beat-tracking score, a
// found beat counting as a hit when it lies within the tolerance of a true beat not yet hit.
#include <algorithm>
#include <cmath>
#include <vector>

#include "composer.h"
#include "descriptor.h"

namespace zb::import_test {

inline double BeatFMeasure(const std::vector<double>& found, const std::vector<double>& truth,
                           double tolerance) {
  if (found.empty() || truth.empty()) return 0;
  std::vector<bool> used(truth.size(), false);
  size_t hits = 0;
  for (double f : found) {
    auto it = std::lower_bound(truth.begin(), truth.end(), f - tolerance);
    for (; it != truth.end() && *it <= f + tolerance; ++it) {
      const size_t i = static_cast<size_t>(it - truth.begin());
      if (!used[i]) {
        used[i] = true;
        ++hits;
        break;
      }
    }
  }
  const double precision = static_cast<double>(hits) / found.size();
  const double recall = static_cast<double>(hits) / truth.size();
  return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}

// The beats of a composed song: from the count-in's first beat to the closing downbeat.
inline std::vector<double> TrueBeats(const compose::Song& song) {
  std::vector<double> beats;
  for (double t = song.leadIn; t <= song.finalDownbeat + 1e-6; t += song.beatSeconds)
    beats.push_back(t);
  return beats;
}

// The found beats that fall within the span of the true ones (give or take `margin`).
inline std::vector<double> WithinSpan(const std::vector<double>& found,
                                      const std::vector<double>& truth, double margin) {
  std::vector<double> out;
  if (truth.empty()) return out;
  for (double f : found)
    if (f >= truth.front() - margin && f <= truth.back() + margin) out.push_back(f);
  return out;
}

}  // namespace zb::import_test
