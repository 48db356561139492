#include "import/level_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "track/seeded_rng.h"
#include "track/track_shape.h"

namespace zb {
namespace {

constexpr double kMinTapGap = 0.18;  // seconds; closer taps cannot be played
constexpr double kRunIn = 1.5;       // seconds the ball rolls before the first corner

struct Candidate {
  double time = 0;
  double strength = 0;
  int rank = 0;  // 2 a beat, 1 an eighth between beats, 0 a sixteenth
};

// The onset nearest `t` within `tolerance`, or null.
const Onset* NearestOnset(const std::vector<Onset>& onsets, double t, double tolerance) {
  auto it = std::lower_bound(onsets.begin(), onsets.end(), t - tolerance,
                             [](const Onset& o, double v) { return o.time < v; });
  const Onset* best = nullptr;
  for (; it != onsets.end() && it->time <= t + tolerance; ++it)
    if (!best || std::abs(it->time - t) < std::abs(best->time - t)) best = &*it;
  return best;
}

// The strength above which the strongest `share` of `values` lies.
double Quantile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  const size_t k = std::min(values.size() - 1,
                            static_cast<size_t>((1 - share) * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
  return values[k];
}

double Microseconds(double t) {
  return std::round(t * 1e6) / 1e6;
}

}  // namespace

std::optional<double> AttackNear(const DecodedSong& song, double t, double within) {
  const int hop = song.stretchFrames;
  constexpr int kHistory = 10;  // 20 ms
  // Stretches on the same grid from the song's start, so every call sees the same ones.
  // From a little before: an attack counts only as the first of a run of rising stretches,
  // each within 30 ms of the last (the later ones are the same sound growing).
  constexpr double kLookBack = 0.2;
  const long first =
      std::max(0L, static_cast<long>((t - within - kLookBack) * song.rate - 1) / hop - kHistory);
  const long last = std::min(static_cast<long>((t + within) * song.rate - 1) / hop,
                             static_cast<long>(song.stretchEnergy.size()) - 1);
  std::vector<double> plain, bright;
  if (last >= first) {
    plain.assign(song.stretchEnergy.begin() + first, song.stretchEnergy.begin() + last + 1);
    bright.assign(song.stretchBrightness.begin() + first,
                  song.stretchBrightness.begin() + last + 1);
  }
  const double floor = std::pow(10.0, -4.0), jump = std::pow(10.0, 0.8);
  auto rises = [&](const std::vector<double>& energy, size_t i) {
    double before = 0;
    for (int k = 1; k <= kHistory; ++k) before += energy[i - static_cast<size_t>(k)];
    return energy[i] > floor && energy[i] > jump * (before / kHistory + 1e-12);
  };
  double lastRise = -1;
  bool known = first == 0;  // whether the run before the first stretch is known to be over
  for (size_t i = kHistory; i < plain.size(); ++i) {
    const double at = static_cast<double>((first + static_cast<long>(i)) * hop + 1) / song.rate;
    if (!(rises(plain, i) || rises(bright, i))) {
      if (lastRise < 0 && at - static_cast<double>((first + kHistory) * hop + 1) / song.rate > 0.03)
        known = true;
      continue;
    }
    const bool starts = (lastRise < 0 && known) || (lastRise >= 0 && at - lastRise > 0.03);
    lastRise = at;
    if (at > t + within) break;
    if (starts && at >= t - within) return at;
  }
  return std::nullopt;
}

double ShortestTapGap(ImportDifficulty difficulty, double period) {
  switch (difficulty) {
    case ImportDifficulty::kEasy:
      return std::max(0.4, 0.9 * period);  // a beat at most; every other one when fast
    case ImportDifficulty::kNormal:
      return std::max(0.2, 0.45 * period);
    case ImportDifficulty::kHard:
      return std::max(kMinTapGap, 0.22 * period);
  }
  return 0.4;
}

std::optional<ImportPlan> PlanImportedLevel(const SongBeats& beats, const DecodedSong& song,
                                            ImportDifficulty difficulty, std::string& error) {
  const double songSeconds = song.Seconds();
  const double period = beats.grid.period;
  const double lastOnset = beats.onsets.empty() ? 0 : beats.onsets.back().time;
  const double until = std::min(songSeconds - period, lastOnset + 0.01);

  // Candidates: beats with an onset on them, the eighths between them (normal, hard) and the
  // sixteenths (hard), each only where the player hears an attack. A steady song keeps the
  // grid's time when the attack is on it; an attack a little off the grid (a musician's
  // timing), or near a tracker's beat, gives its own time.
  std::vector<Candidate> beatsHeard, eighths, sixteenths;
  auto consider = [&](double t, int rank, std::vector<Candidate>& into) {
    if (t < kRunIn || t > until) return;
    const Onset* onset = NearestOnset(beats.onsets, t, rank == 2 ? 0.03 : 0.02);
    if (!onset) return;
    const std::optional<double> attack = AttackNear(song, t, 0.012);
    if (!attack) return;
    const double at = beats.steady && std::abs(*attack - t) <= 0.006 ? t : *attack;
    into.push_back({at, onset->strength, rank});
  };
  for (size_t k = 0; k < beats.beats.size(); ++k) {
    const double b = beats.beats[k];
    consider(b, 2, beatsHeard);
    const double next = k + 1 < beats.beats.size() ? beats.beats[k + 1] : b + period;
    const double gap = next - b;
    if (difficulty != ImportDifficulty::kEasy) consider(b + gap / 2, 1, eighths);
    if (difficulty == ImportDifficulty::kHard) {
      consider(b + gap / 4, 0, sixteenths);
      consider(b + 3 * gap / 4, 0, sixteenths);
    }
  }
  std::vector<Candidate> all = beatsHeard;
  auto addStrongest = [&](const std::vector<Candidate>& from, double share) {
    std::vector<double> strengths;
    for (const Candidate& c : from) strengths.push_back(c.strength);
    const double floor = Quantile(strengths, share);
    for (const Candidate& c : from)
      if (c.strength >= floor) all.push_back(c);
  };
  if (difficulty == ImportDifficulty::kNormal) addStrongest(eighths, 0.35);
  if (difficulty == ImportDifficulty::kHard) {
    addStrongest(eighths, 1.0);
    addStrongest(sixteenths, 0.4);
  }
  // Beats first, then the strongest of the rest, each where it keeps its gap to the taps
  // already chosen.
  std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
    return a.rank != b.rank ? a.rank > b.rank : a.strength > b.strength;
  });
  const double gap = ShortestTapGap(difficulty, period);
  std::vector<double> chosen;
  for (const Candidate& c : all) {
    auto it = std::lower_bound(chosen.begin(), chosen.end(), c.time);
    if (it != chosen.end() && *it - c.time < gap - 1e-9) continue;
    if (it != chosen.begin() && c.time - *(it - 1) < gap - 1e-9) continue;
    chosen.insert(it, c.time);
  }
  if (chosen.size() < 12) {
    error = "too few notes to tap (" + std::to_string(chosen.size()) + ")";
    return std::nullopt;
  }

  ImportPlan plan;
  plan.taps.push_back(0);
  for (double t : chosen) plan.taps.push_back(Microseconds(t));
  plan.endTime = Microseconds(std::min(plan.taps.back() + period, songSeconds));
  // About 255 units a beat, as the shipped levels run.
  plan.speed =
      static_cast<float>(std::clamp(std::round(4.3 * beats.grid.Bpm() / 5) * 5, 400.0, 700.0));
  const std::vector<bool> noJumps(plan.taps.size(), false);
  for (uint64_t seed = 1; seed <= 6 && plan.level.empty(); ++seed) {
    Rng rng(seed * 7919);
    if (auto level = track_shape::ChooseTurns(plan.taps, plan.endTime, noJumps, plan.speed, rng))
      plan.level = *level;
  }
  if (plan.level.empty()) {
    error = "no turns keep the track clear of itself";
    return std::nullopt;
  }
  return plan;
}

std::string ImportTapsText(const ImportPlan& plan) {
  std::string out;
  char line[64];
  for (double t : plan.taps) {
    std::snprintf(line, sizeof line, "%.6f\n", t);
    out += line;
  }
  std::snprintf(line, sizeof line, "E %.6f\n", plan.endTime);
  return out + line;
}

}  // namespace zb
