#include "taps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "rng.h"
#include "track_shape.h"

namespace zb::compose {
namespace {

struct Candidate {
  double time = 0;
  size_t hit = 0;  // the first of the song's drum hits at this instant
  double score = 0;
  int bar = 0;
  SectionKind section = SectionKind::kVerse;
  bool accent = false;  // a crash or a loud snare: a jump may go here
  bool chosen = false;
};

bool Tappable(HitRole role) {
  return role == HitRole::kKick || role == HitRole::kSnare || role == HitRole::kTom ||
         role == HitRole::kCrash;
}

double SectionWeight(SectionKind kind) {
  switch (kind) {
    case SectionKind::kChorus:
      return 0.25;
    case SectionKind::kBuild:
      return 0.15;
    case SectionKind::kVerse:
      return 0.05;
    case SectionKind::kBreakdown:
      return -0.25;
    case SectionKind::kOutro:
      return -0.05;
    default:
      return 0;
  }
}

// How many taps a section gets, relative to the density.
double QuotaWeight(SectionKind kind) {
  switch (kind) {
    case SectionKind::kChorus:
      return 1.2;
    case SectionKind::kBuild:
      return 1.1;
    case SectionKind::kBreakdown:
      return 0.7;
    case SectionKind::kOutro:
      return 0.8;
    default:
      return 1.0;
  }
}

// Rounds to the microsecond the tap file keeps, so every later step sees the written times.
double Microseconds(double t) {
  return std::round(t * 1e6) / 1e6;
}

}  // namespace

std::optional<LevelPlan> PlanLevel(const Song& song, const SongDescriptor& d, std::string* error) {
  Rng rng(d.seed * 104729 + 17);
  LevelPlan plan;
  plan.bpm = d.tempo;
  const double beat = song.beatSeconds;
  const double syncopation = std::clamp((d.density - 0.3) * 1.2, 0.0, 0.6);

  // Candidates: drum hits from the first downbeat after the count-in to the closing hit,
  // merged per instant. The count-in is the run-in: the ball rolls while it plays.
  std::vector<Candidate> cands;
  const auto& melody = song.melodyOnsets;
  for (size_t hit = 0; hit < song.drumHits.size(); ++hit) {
    const DrumHit& h = song.drumHits[hit];
    if (!Tappable(h.role) || h.velocity < 80) continue;
    if (h.time < song.firstDownbeat - 1e-9 || h.time > song.finalDownbeat + 1e-9) continue;
    double s = 0;
    switch (h.role) {
      case HitRole::kCrash:
        s = 1.2;
        break;
      case HitRole::kKick:
        s = 0.8;
        break;
      case HitRole::kSnare:
        s = 0.75;
        break;
      case HitRole::kTom:
        s = 0.6;
        break;
      default:
        break;
    }
    s += (h.velocity - 90) / 200.0;
    if (h.step % 8 == 0)
      s += 0.3;  // half-bar
    else if (h.step % 4 == 0)
      s += 0.15;  // beat
    else if (h.step % 2 == 0)
      s += syncopation - 0.25;  // off-beat eighth
    else
      s += 1.5 * syncopation - 0.6;  // sixteenth push
    if (h.fill) s += 0.1 + 0.3 * syncopation;
    s += SectionWeight(h.section);
    if (std::binary_search(melody.begin(), melody.end(), h.time)) s += 0.15;
    const bool accent =
        h.role == HitRole::kCrash || (h.role == HitRole::kSnare && h.velocity >= 110);
    if (!cands.empty() && std::abs(cands.back().time - h.time) < 1e-6) {
      cands.back().score = std::max(cands.back().score, s) + 0.1;
      cands.back().accent = cands.back().accent || accent;
    } else {
      cands.push_back({h.time, hit, s, h.bar, h.section, accent});
    }
  }
  if (cands.size() < 12) {
    *error = "too few drum hits to tap (" + std::to_string(cands.size()) + ")";
    return std::nullopt;
  }
  for (Candidate& c : cands) c.score += rng.Uniform(0, 0.12);

  // Bar by bar, the strongest candidates first, a `density` share of them (more in the
  // choruses, fewer in the breakdown), keeping every pair of taps playable. Working per bar
  // spreads the taps over the whole song instead of piling them into the loudest parts.
  const double gap = std::max(kMinTapGap, beat * (d.density < 0.45   ? 1.0
                                                  : d.density < 0.55 ? 0.5
                                                                     : 0.0));
  std::vector<double> chosenTimes;
  auto tryTake = [&](Candidate& c) {
    auto it = std::lower_bound(chosenTimes.begin(), chosenTimes.end(), c.time);
    if (it != chosenTimes.end() && *it - c.time < gap - 1e-9) return false;
    if (it != chosenTimes.begin() && c.time - *(it - 1) < gap - 1e-9) return false;
    chosenTimes.insert(it, c.time);
    c.chosen = true;
    return true;
  };
  tryTake(cands.front());
  tryTake(cands.back());
  double owed = 0;
  for (size_t first = 0; first < cands.size();) {
    size_t last = first;
    while (last < cands.size() && cands[last].bar == cands[first].bar) ++last;
    owed += d.density * static_cast<double>(last - first) * QuotaWeight(cands[first].section);
    std::vector<size_t> order;
    for (size_t i = first; i < last; ++i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return cands[x].score > cands[y].score; });
    bool any = false;
    for (size_t i : order) {
      if (cands[i].chosen) {
        any = true;
        owed -= 1.0;
      } else if (owed >= 1.0 && tryTake(cands[i])) {
        any = true;
        owed -= 1.0;
      }
    }
    // Every bar gets a tap, so no straight runs on for more than two bars.
    for (size_t i : order) {
      if (any) break;
      any = tryTake(cands[i]);
      if (any) owed -= 1.0;
    }
    owed = std::min(owed, 1.0);  // an unplayable bar does not flood the next one
    first = last;
  }

  // The start tap starts the song from its beginning, so it sits at song time 0 and every
  // corner at the song time of its hit: the ball reaches each corner as its hit sounds.
  plan.taps.push_back(0);
  std::vector<bool> jumpOk = {false};
  int sinceJump = 1;
  for (const Candidate& c : cands) {
    if (!c.chosen) continue;
    const size_t k = plan.taps.size();
    plan.taps.push_back(Microseconds(c.time));
    plan.cornerHits.push_back(c.hit);
    // Jumps on big accents only, none in the first ten taps, well spread out.
    const bool ok = c.accent && k >= 10 && sinceJump >= 12 && rng.Chance(0.6);
    jumpOk.push_back(ok);
    sinceJump = ok ? 0 : sinceJump + 1;
  }
  jumpOk.back() = false;
  plan.endTime = Microseconds(plan.taps.back() + beat);

  auto level = ChooseTurns(plan.taps, plan.endTime, jumpOk, d.speed, rng);
  if (!level) {
    *error = "no turns keep the track clear of itself";
    return std::nullopt;
  }
  plan.level = *level;

  // Narrow sections from level 5 on: a few, halfway along long straights, never right before
  // a jump and away from the start.
  if (d.id >= 5) {
    const int wantedNarrow = std::min(4, 1 + (d.id - 5) / 2);
    std::vector<size_t> spots;
    for (size_t k = 12; k + 2 < plan.taps.size(); ++k) {
      const double span = plan.taps[k + 1] - plan.taps[k];
      if (span >= std::max(0.5, 2 * kMinTapGap) && plan.level[k + 1] != '3' && plan.level[k] != '3')
        spots.push_back(k);
    }
    // Spread them: one in each equal part of the song.
    for (int part = 0; part < wantedNarrow && !spots.empty(); ++part) {
      const size_t lo = spots.size() * part / wantedNarrow;
      const size_t hi = spots.size() * (part + 1) / wantedNarrow;
      if (hi <= lo) continue;
      const size_t k = spots[lo + rng.Below(static_cast<int>(hi - lo))];
      plan.narrow.push_back(Microseconds((plan.taps[k] + plan.taps[k + 1]) / 2));
    }
  }
  return plan;
}

std::string TapsFileText(const LevelPlan& plan) {
  std::string out;
  char line[64];
  size_t z = 0;
  for (double t : plan.taps) {
    while (z < plan.narrow.size() && plan.narrow[z] < t) {
      std::snprintf(line, sizeof line, "Z %.6f\n", plan.narrow[z++]);
      out += line;
    }
    std::snprintf(line, sizeof line, "%.6f\n", t);
    out += line;
  }
  std::snprintf(line, sizeof line, "E %.6f\n", plan.endTime);
  out += line;
  return out;
}

std::string LevelJsonText(const LevelPlan& plan, const SongDescriptor& d) {
  nlohmann::ordered_json j;
  j["id"] = d.id;
  j["strLine"] = plan.level;
  j["bpm"] = plan.bpm;
  j["taps"] = static_cast<int>(plan.taps.size()) - 1;
  return j.dump(2) + "\n";
}

}  // namespace zb::compose
