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

// The mean energy of the song's 2 ms stretches over [from, to) seconds.
double Energy(const DecodedSong& song, double from, double to) {
  const double stretch = static_cast<double>(song.stretchFrames) / song.rate;
  const size_t a = static_cast<size_t>(std::max(0.0, from / stretch));
  const size_t b =
      std::min(song.stretchEnergy.size(), static_cast<size_t>(std::max(0.0, to / stretch)));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += song.stretchEnergy[i];
  return b > a ? sum / static_cast<double>(b - a) : 0;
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

// Where the song's energy, or the energy of its first difference, rises most steeply within
// `within` seconds of `t` (a 2 ms stretch against the 20 ms before it): a sound that swells
// is heard there. nullopt when nothing rises by 3 dB to within 20 dB of `songEnergy` (the
// song's mean: a quiet song swells quietly).
std::optional<double> SteepestRise(const DecodedSong& song, double t, double within,
                                   double songEnergy) {
  const int hop = song.stretchFrames;
  constexpr int kHistory = 10;
  const long first = std::max<long>(kHistory, static_cast<long>((t - within) * song.rate) / hop);
  const long last = std::min(static_cast<long>((t + within) * song.rate) / hop,
                             static_cast<long>(song.stretchEnergy.size()) - 1);
  double best = 2;  // 3 dB
  std::optional<double> at;
  for (long i = first; i <= last; ++i) {
    for (const std::vector<double>* energy : {&song.stretchEnergy, &song.stretchBrightness}) {
      double before = 0;
      for (int k = 1; k <= kHistory; ++k) before += (*energy)[static_cast<size_t>(i - k)];
      const double rise = (*energy)[static_cast<size_t>(i)] / (before / kHistory + 1e-12);
      if ((*energy)[static_cast<size_t>(i)] > 0.01 * songEnergy && rise > best)
        best = rise, at = static_cast<double>(i * hop + 1) / song.rate;
    }
  }
  return at;
}

double ShortestTapGap(ImportDifficulty difficulty, double period) {
  switch (difficulty) {
    case ImportDifficulty::kEasy:
      return std::max(0.4, 0.9 * period);  // a beat at most; every other one when fast
    case ImportDifficulty::kNormal:
      return std::max(0.2, 0.3 * period);  // a swung eighth, not a sixteenth
    case ImportDifficulty::kHard:
      return std::max(kMinTapGap, 0.22 * period);
  }
  return 0.4;
}

namespace {

constexpr double kBusiestWindow = 4;      // seconds
constexpr int kMostInBusiestWindow = 16;  // hard: about 4 corners a second at most
// Seconds without a corner where the song is busy: a little under the 4 s a player notices.
constexpr double kLongestHole = 3.5;
constexpr double kStepUp = 1.3;  // each difficulty this many times the corners below

// The taps chosen so far, in time order, and the rules a new one keeps.
struct TapRow {
  double gap = 0.4;     // the shortest gap between two taps
  bool capped = false;  // at most kMostInBusiestWindow taps in any kBusiestWindow seconds
  std::vector<double> times;

  bool Fits(double t) const {
    auto it = std::lower_bound(times.begin(), times.end(), t);
    if (it != times.end() && *it - t < gap - 1e-9) return false;
    if (it != times.begin() && t - *(it - 1) < gap - 1e-9) return false;
    if (!capped) return true;
    // Every window of kBusiestWindow seconds that would hold t.
    const auto from = std::lower_bound(times.begin(), times.end(), t - kBusiestWindow + 1e-9);
    for (auto start = from; start != times.end() && *start <= t; ++start) {
      const auto end = std::lower_bound(times.begin(), times.end(), *start + kBusiestWindow - 1e-9);
      if (end - start + 1 > kMostInBusiestWindow) return false;
    }
    const auto end = std::lower_bound(times.begin(), times.end(), t + kBusiestWindow - 1e-9);
    return end - std::lower_bound(times.begin(), times.end(), t) + 1 <= kMostInBusiestWindow;
  }
  bool Add(double t) {
    if (!Fits(t)) return false;
    times.insert(std::lower_bound(times.begin(), times.end(), t), t);
    return true;
  }
};

bool Stronger(const Candidate& a, const Candidate& b) {
  return a.rank != b.rank ? a.rank > b.rank : a.strength > b.strength;
}

// The taps of one difficulty.
std::vector<double> ChooseTaps(const SongBeats& beats, const DecodedSong& song,
                               ImportDifficulty difficulty) {
  const double songSeconds = song.Seconds();
  const double period = beats.grid.period;
  const double lastOnset = beats.onsets.empty() ? 0 : beats.onsets.back().time;
  const double until = std::min(songSeconds - period, lastOnset + 0.01);

  // Candidates: the beats, the eighths between them (or the swung eighth two thirds on) and
  // the sixteenths and triplets, each only where an onset is found and the player hears an
  // attack. A steady song keeps the grid's time when the attack is on it; an attack a little
  // off the grid (a musician's timing), or near a tracked beat, gives its own time.
  std::vector<Candidate> beatsHeard, eighths, sixteenths;
  auto heard = [&](double t, int rank, double tolerance) -> std::optional<Candidate> {
    if (t < kRunIn || t > until) return std::nullopt;
    const Onset* onset = NearestOnset(beats.onsets, t, tolerance);
    if (!onset) return std::nullopt;
    const std::optional<double> attack =
        AttackNear(song, tolerance > 0.03 ? onset->time : t, 0.012);
    if (!attack) return std::nullopt;
    const double at = beats.steady && std::abs(*attack - t) <= 0.006 ? t : *attack;
    return Candidate{at, onset->strength, rank};
  };
  auto consider = [&](double t, int rank, std::vector<Candidate>& into) {
    if (auto c = heard(t, rank, rank == 2 ? 0.03 : 0.02)) {
      into.push_back(*c);
      return true;
    }
    return false;
  };
  for (size_t k = 0; k < beats.beats.size(); ++k) {
    const double b = beats.beats[k];
    consider(b, 2, beatsHeard);
    // Where the tracked beats stop (the pulse no longer holds), a beat's eighths are the
    // grid's.
    double gap = k + 1 < beats.beats.size() ? beats.beats[k + 1] - b : period;
    if (gap > 1.5 * period) gap = period;
    if (!consider(b + gap / 2, 1, eighths)) consider(b + 2 * gap / 3, 1, eighths);
    consider(b + gap / 4, 0, sixteenths);
    consider(b + 3 * gap / 4, 0, sixteenths);
    consider(b + gap / 3, 0, sixteenths);
  }
  std::stable_sort(beatsHeard.begin(), beatsHeard.end(), Stronger);
  std::stable_sort(eighths.begin(), eighths.end(), Stronger);
  std::stable_sort(sixteenths.begin(), sixteenths.end(), Stronger);

  // No long stretch without a corner where the song is busy (onsets of a quarter of the
  // song's usual strength or more, one a second or more, and no more than 10 dB quieter than
  // the song; a quiet intro or break stays empty): there the beats with an onset near them,
  // then the strongest onsets a beat apart, each at its attack, or, for a strong onset whose
  // sound swells rather than strikes (a string, a pad), where it rises most steeply.
  std::vector<double> strengths;
  for (const Onset& o : beats.onsets) strengths.push_back(o.strength);
  const double fillStrength = 0.25 * Quantile(strengths, 0.5);
  const double songEnergy = Energy(song, 0, songSeconds);
  auto busy = [&](double from, double to) {
    auto it = std::lower_bound(beats.onsets.begin(), beats.onsets.end(), from,
                               [](const Onset& o, double v) { return o.time < v; });
    size_t loud = 0;
    for (; it != beats.onsets.end() && it->time < to; ++it) loud += it->strength >= fillStrength;
    return static_cast<double>(loud) >= to - from && Energy(song, from, to) >= 0.1 * songEnergy;
  };
  // Where an onset is heard: its attack, or a strong swell's steepest rise; nullopt for none.
  const double swellStrength = 2 * fillStrength;
  auto heardAt = [&](const Onset& o) -> std::optional<double> {
    if (auto attack = AttackNear(song, o.time, 0.012)) return attack;
    if (o.strength < swellStrength) return std::nullopt;
    return SteepestRise(song, o.time, 0.03, songEnergy);
  };
  auto fillHoles = [&](TapRow& row) {
    std::vector<double> edges = row.times;
    edges.insert(edges.begin(), kRunIn);
    edges.push_back(until);
    for (size_t i = 1; i < edges.size(); ++i) {
      const double from = edges[i - 1], to = edges[i];
      if (to - from <= kLongestHole || !busy(from, to)) continue;
        const double reach = std::min(0.25 * period, 0.1);
      for (double b : beats.beats)
        if (b > from && b < to)
          if (const Onset* o = NearestOnset(beats.onsets, b, reach);
              o && o->strength >= fillStrength)
            if (const std::optional<double> t = heardAt(*o)) row.Add(*t);
      // Where no beats are (the pulse did not hold), the strongest onsets a beat apart.
      std::vector<Onset> inside;
      for (const Onset& o : beats.onsets)
        if (o.time > from + 0.5 * period && o.time < to - 0.5 * period &&
            o.strength >= fillStrength)
          inside.push_back(o);
      std::stable_sort(inside.begin(), inside.end(),
                       [](const Onset& x, const Onset& y) { return x.strength > y.strength; });
      TapRow spaced{std::max(row.gap, 0.9 * period), false, row.times};
      for (const Onset& o : inside)
        if (const std::optional<double> t = heardAt(o); t && row.Fits(*t) && spaced.Add(*t))
          row.Add(*t);
    }
  };
  // Easy: the beats (every other one when fast), the strongest first.
  TapRow easy{ShortestTapGap(ImportDifficulty::kEasy, period), false, {}};
  for (const Candidate& c : beatsHeard) easy.Add(c.time);
  // Fills bridge a passage; they make no level of a song whose beats are hardly ever heard.
  if (easy.times.size() < 12) return easy.times;
  fillHoles(easy);
  // Hard: every beat and eighth heard and the strongest sixteenths, at most about 4 a second.
  TapRow hard{ShortestTapGap(ImportDifficulty::kHard, period), true, {}};
  for (double t : easy.times) hard.Add(t);
  for (const Candidate& c : beatsHeard) hard.Add(c.time);
  for (const Candidate& c : eighths) hard.Add(c.time);
  const size_t strongSixteenths = (sixteenths.size() * 2 + 4) / 5;
  for (size_t i = 0; i < sixteenths.size(); ++i)
    if (i < strongSixteenths || hard.times.size() < kStepUp * kStepUp * easy.times.size())
      hard.Add(sixteenths[i].time);
  // Where hard can add little to the beats (few onsets between them), easy leaves out its
  // weakest beats, never two in a row, so that normal fits between the two.
  const size_t easyAtMost =
      static_cast<size_t>(static_cast<double>(hard.times.size()) / (kStepUp * kStepUp));
  for (auto c = beatsHeard.rbegin(); c != beatsHeard.rend() && easy.times.size() > easyAtMost;
       ++c) {
    auto it = std::lower_bound(easy.times.begin(), easy.times.end(), c->time);
    if (it == easy.times.end() || *it != c->time || it == easy.times.begin() ||
        it + 1 == easy.times.end() || *(it + 1) - *(it - 1) > 2.2 * period)
      continue;
    easy.times.erase(it);
  }
  // Normal: easy and the strongest of hard's other taps (the beats between first, then the
  // eighths), as many as set it midway between the two.
  TapRow normal{ShortestTapGap(ImportDifficulty::kNormal, period), false, easy.times};
  const double wanted =
      std::max(kStepUp * static_cast<double>(easy.times.size()),
               std::sqrt(static_cast<double>(easy.times.size() * hard.times.size())));
  for (const std::vector<Candidate>* level : {&beatsHeard, &eighths})
    for (const Candidate& c : *level)
      if (static_cast<double>(normal.times.size()) < wanted &&
          std::binary_search(hard.times.begin(), hard.times.end(), c.time))
        normal.Add(c.time);
  fillHoles(normal);
  fillHoles(hard);

  const TapRow& row = difficulty == ImportDifficulty::kEasy     ? easy
                      : difficulty == ImportDifficulty::kNormal ? normal
                                                                : hard;
  return row.times;
}

}  // namespace

std::optional<ImportPlan> PlanImportedLevel(const SongBeats& beats, const DecodedSong& song,
                                            ImportDifficulty difficulty, std::string& error) {
  const double songSeconds = song.Seconds();
  const double period = beats.grid.period;
  // A song whose beats fall on hardly any attack (its notes swell, or its pulse is not where
  // its notes are) has no beat a player can tap.
  const std::vector<double> chosen = ChooseTaps(beats, song, difficulty);
  if (chosen.size() < 12) {
    error = "no steady beat to build a level on (only " + std::to_string(chosen.size()) +
            " of its beats fall on a note heard); tap one yourself in the authoring mode " +
            "(zigbeat --author ID --taps FILE)";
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
