#include "import/song_tempo.h"

#include <algorithm>
#include <cmath>

namespace zb {
namespace {

// The time at beat position `p` (heard beat k is at position k), between the heard beats.
double TimeAt(const std::vector<double>& beats, double p) {
  const auto k = static_cast<size_t>(std::floor(p));
  if (k + 1 >= beats.size()) return beats.back();
  return beats[k] + (p - static_cast<double>(k)) * (beats[k + 1] - beats[k]);
}

// How strongly the song's onsets fall on `times`: the strength of the onset nearest each,
// within 30 ms. The low onsets (kick and bass) say it best when the song has them.
double StrengthOn(const SongBeats& heard, const std::vector<double>& times) {
  const std::vector<Onset>& onsets = heard.lowOnsets.empty() ? heard.onsets : heard.lowOnsets;
  double sum = 0;
  for (double t : times) {
    auto it = std::lower_bound(onsets.begin(), onsets.end(), t - 0.03,
                               [](const Onset& o, double v) { return o.time < v; });
    double best = 0;
    for (; it != onsets.end() && it->time <= t + 0.03; ++it) best = std::max(best, it->strength);
    sum += best;
  }
  return sum;
}

std::vector<double> BeatsFrom(const std::vector<double>& beats, double offset, double step) {
  std::vector<double> out;
  const double last = static_cast<double>(beats.size() - 1);
  for (double p = offset; p <= last + 1e-9; p += step) out.push_back(TimeAt(beats, p));
  return out;
}

}  // namespace

SongBeats RetimedBeats(const SongBeats& heard, double factor) {
  SongBeats out = heard;
  if (factor == 1 || factor <= 0 || heard.beats.size() < 2) return out;
  const double step = 1 / factor;  // heard beats a new beat
  out.beats = BeatsFrom(heard.beats, 0, step);
  if (step > 1) {
    // Slower: the new beats can start on any of the first heard beats; the strongest wins.
    for (double offset = 1; offset < step - 1e-9; offset += 1) {
      std::vector<double> other = BeatsFrom(heard.beats, offset, step);
      if (StrengthOn(heard, other) > StrengthOn(heard, out.beats)) out.beats = std::move(other);
    }
  }
  out.grid.period = heard.grid.period / factor;
  out.grid.phase = std::fmod(out.beats.front(), out.grid.period);
  return out;
}

}  // namespace zb
