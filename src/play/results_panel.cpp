/*
 * Turns a finished game into figures, compares them with the stored records and draws them on the
 * end panel. SettleFall comes first, as it adds the missed corner and the place of the fall to the
 * game's accuracy, which SumUpGame and Show then read. SumUpGame makes the record and the flags
 * for a new best and for timing that is off; Show writes the texts, the histogram and the
 * timeline. TrackPath and PathShares give the fall and the timeline's ticks one common scale,
 * where a path point's index is the corner's tap number.
 */
#include "play/results_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/scene_names.h"
#include "audio/audio_manager.h"
#include "platform/scene_build.h"
#include "platform/world.h"
#include "play/hit_error_bar.h"
#include "play/play_state.h"
#include "play/tap_judge.h"
#include "track/map_manager.h"

namespace zb {
namespace {

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A share of the corners reached, in whole percent as the panel shows it.
int WholePercent(int32_t part, int32_t whole) {
  return whole > 0 ? static_cast<int>(std::lround(100.0 * part / whole)) : 0;
}

}  // namespace

// Does nothing for a game that did not end in a fall. The miss and the place are settled
// separately, so a ball that fell well short of its corner gets a place on the timeline but no
// miss.
void SettleFall(PlayState& game, Vec3 at, int heading) {
  if (!game.isDie) return;
  const std::vector<Vec3> path = TrackPath(game);
  const std::vector<double> shares = PathShares(path);
  // The corner the ball was running for: tap countTap's node, path point countTap.
  Vec3 node;
  // The distance is negative while the corner is still ahead, so this holds from kGood before the
  // corner onwards, with no limit once it is passed.
  if (TapJudge::NextNode(game, node) &&
      HitErrorBar::SignedDistance(at, node, heading) >= -Judge::kGood)
    game.accuracy.FellAt(game.countTap);
  // Where it fell: on from the last corner it turned at, no further than the next one.
  const size_t last = static_cast<size_t>(std::max(0, game.countTap - 1));
  // Without a next point there is no leg to measure along, so no progress is set and the panel
  // hides its fall mark.
  if (last + 1 >= path.size() || shares.size() != path.size()) return;
  const double length = [&] {
    double total = 0;
    for (size_t i = 1; i < path.size(); ++i) total += Distance(path[i - 1], path[i]);
    return total;
  }();
  if (!(length > 0)) return;
  // Takes the ball's own z, so a difference in depth does not count as distance run.
  const Vec3 from{path[last].x, path[last].y, at.z};
  const double leg = Distance(path[last], path[last + 1]);
  // Capped at the leg's length, so a ball that overshot the corner is placed at the corner. From a
  // share of 0.40 on a track 200 long, a run of 10 gives 0.45.
  const double run = std::min<double>(Distance(from, at), leg);
  game.accuracy.SetFallProgress(std::clamp(shares[last] + run / length, 0.0, 1.0));
}

// The start piece takes index 0, so corner child i lands at i + 1, the number of its tap. The path
// is empty when the folders or the map are missing, and callers must allow for that.
std::vector<Vec3> TrackPath(const PlayState& game) {
  std::vector<Vec3> path;
  const GameObject* lines = game.FolderLine.get();
  const GameObject* corners = game.FolderConner.get();
  const MapManager* m2 = game.M2.get();
  if (!lines || !corners || !m2 || lines->childCount() < 1) return path;
  path.push_back(lines->GetChild(0)->position());
  // Stops at the map's node count even if the folder holds more children; the max keeps a map
  // without nodes from giving a negative count.
  const int nodes = std::min(corners->childCount(), std::max(0, m2->numNodeAll - 1));
  for (int i = 0; i < nodes; ++i) path.push_back(corners->GetChild(i)->position());
  if (lines->childCount() > 1) path.push_back(lines->GetChild(lines->childCount() - 1)->position());
  return path;
}

// Lengths are summed with z left out. Points (0,0), (3,0), (3,1) give 0, 0.75, 1. If all the
// points coincide the total is 0, the division is skipped and every share stays 0.
std::vector<double> PathShares(const std::vector<Vec3>& points) {
  std::vector<double> shares(points.size(), 0.0);
  double total = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const Vec3 a{points[i - 1].x, points[i - 1].y, 0}, b{points[i].x, points[i].y, 0};
    total += Distance(a, b);
    shares[i] = total;
  }
  if (total > 0)
    for (double& s : shares) s /= total;
  return shares;
}

bool TimingOff(const GameRecord& now, const std::optional<GameRecord>& before) {
  if (!before) return false;
  // Gives the direction as -1 early, 1 late, or 0 for too few taps or a mean within the limit, 15
  // itself included. Means of -20 and -18 agree and count; -20 and 18 do not.
  auto off = [](const GameRecord& r) {
    const int32_t taps = r.perfect + r.great + r.good;
    if (taps < kLeastTapsForTiming || std::fabs(r.meanErrorMs) <= kTimingOffMs) return 0;
    return r.meanErrorMs < 0 ? -1 : 1;
  };
  const int way = off(now);
  return way != 0 && way == off(*before);
}

// If this game were already in the store, it would be compared with itself, both as the level's
// best and as the latest game.
GameSummary SumUpGame(const PlayState& game, ProgressStore* store, int32_t level, int32_t percent,
                      int32_t character, int64_t time) {
  GameSummary summary;
  GameRecord& r = summary.record;
  const RunAccuracy& a = game.accuracy;
  r.level = level;
  r.time = time;
  r.percent = percent;
  r.stars = game.iStar;
  r.accuracy = a.Accuracy();
  r.perfect = a.Count(Verdict::Perfect);
  r.great = a.Count(Verdict::Great);
  r.good = a.Count(Verdict::Good);
  r.miss = a.Count(Verdict::Miss);
  r.meanErrorMs = a.MeanErrorMs();
  r.sdErrorMs = a.SdErrorMs();
  r.character = character;
  r.win = game.isWin;
  const std::vector<GameRecord> best = Records::Best(store, level, 1);
  if (!best.empty()) summary.bestBefore = best.front();
  // A first game on a level heads its records but beats nothing, so only bestOfLevel is set and no
  // new best is announced.
  summary.bestOfLevel = !summary.bestBefore || Records::Better(r, *summary.bestBefore);
  summary.beatBest = summary.bestBefore && summary.bestOfLevel;
  summary.timingOff = TimingOff(r, Records::Latest(store));
  return summary;
}

std::string AccuracyText(double accuracy) {
  return "ACCURACY " + OneDecimal(accuracy) + "%";
}

std::string TimingText(double meanMs, double sdMs) {
  // Rounded before the sign is read, so the word agrees with the digits: 0.04 shows as 0.0 with
  // neither LATE nor EARLY.
  const double rounded = std::round(meanMs * 10) / 10;
  const std::string way = rounded > 0 ? " LATE" : rounded < 0 ? " EARLY" : "";
  return "MEAN " + OneDecimal(std::fabs(rounded)) + " MS" + way + "   SPREAD " + OneDecimal(sdMs) +
         " MS";
}

// The shares are of the corners reached, the one fallen at included, not of all the level's
// corners.
std::string SharesText(const PlayState& game) {
  const RunAccuracy& a = game.accuracy;
  const int32_t reached = a.CornersReached();
  std::string text;
  for (const auto& [word, verdict] :
       {std::pair{"PERFECT ", Verdict::Perfect}, std::pair{"GREAT ", Verdict::Great},
        std::pair{"GOOD ", Verdict::Good}, std::pair{"MISS ", Verdict::Miss}}) {
    if (!text.empty()) text += " ";
    text += word + std::to_string(WholePercent(a.Count(verdict), reached)) + "%";
  }
  return text;
}

// Miss leaves the switch for the last return.
Color ResultsPanel::VerdictColor(Verdict verdict) {
  switch (verdict) {
    case Verdict::Perfect:
      return {0.3f, 1, 0.95f, 1};
    case Verdict::Great:
      return {0.62f, 0.55f, 1, 1};
    case Verdict::Good:
      return {1, 0.45f, 0.85f, 1};
    case Verdict::Miss:
      break;
  }
  return {1, 0.5f, 0.25f, 1};
}

ResultsPanel::ResultsPanel() {
  RegisterMethod("ButtonCalibrate", [this] { ButtonCalibrate(); });
}

void ResultsPanel::ButtonCalibrate() {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipClick();
  world().LoadScene(kCalibrationScene);
}

// Every ref is checked, so a panel lacking some part still fills the others. Ticks are added on
// each call and none are removed, so a second call would lay another set over the first.
void ResultsPanel::Show(const GameSummary& summary, const PlayState& game) {
  const RunAccuracy& a = game.accuracy;
  if (TextMesh* t = txtAccuracy.get()) t->SetText(AccuracyText(a.Accuracy()));
  if (TextMesh* t = txtShares.get()) t->SetText(SharesText(game));
  if (TextMesh* t = txtTiming.get()) t->SetText(TimingText(a.MeanErrorMs(), a.SdErrorMs()));
  if (TextMesh* t = txtNewBest.get()) {
    t->SetText(summary.beatBest ? "NEW BEST!" : "");
    t->gameObject().SetActive(summary.beatBest);
  }
  const bool off = summary.timingOff;
  if (TextMesh* t = txtHint.get()) {
    // The hint shows only when the mean is beyond the limit, so it is never 0 here and the choice
    // of EARLY or LATE is clear.
    const double mean = summary.record.meanErrorMs;
    t->SetText(off ? "TAPS " + OneDecimal(std::fabs(mean)) + " MS " +
                         (mean < 0 ? "EARLY" : "LATE") + " TWO GAMES IN A ROW"
                   : "");
    t->gameObject().SetActive(off);
  }
  if (GameObject* o = objCalibrate.get()) o->SetActive(off);

  // The histogram: each bar as tall as its share of the tallest bin.
  const auto counts = a.Histogram();
  // The array has a fixed size above zero, so there is always a largest element; it is 0 when no
  // tap earned a verdict, and then every bar is hidden.
  const int32_t most = *std::max_element(counts.begin(), counts.end());
  for (size_t i = 0; i < bins.size() && i < counts.size(); ++i) {
    Sprite* bar = bins[i].get();
    if (!bar) continue;
    // With a tallest bin of 12 and a height of 110, a count of 3 gives 27.5. A very low bar is
    // raised to 6 so that it can still be seen.
    const float h = most > 0 ? binHeight * static_cast<float>(counts[i]) / most : 0;
    bar->gameObject().SetActive(counts[i] > 0);
    bar->size.y = std::max(h, 6.0f);
    Vec3 p = bar->gameObject().localPosition();
    // Half the height as y keeps the bar's foot on the baseline, as the sprite grows from its
    // centre.
    bar->gameObject().SetLocalPosition({p.x, bar->size.y / 2, p.z});
  }

  // The timeline: a tick for each corner reached, at its place along the track.
  GameObject* line = timeline.get();
  if (!line) return;
  const std::vector<double> shares = PathShares(TrackPath(game));
  // Centres the scale on the timeline: at a width of 600, a share of 0.25 lies at -150.
  auto xOf = [&](double share) { return static_cast<float>((share - 0.5) * timelineWidth); };
  for (const RunAccuracy::Tap& tap : a.taps()) {
    const size_t at = static_cast<size_t>(tap.corner);
    // Skips a corner the path does not hold, and all of them when the path is empty.
    if (at >= shares.size()) continue;
    GameObject* tick = MakeObject(world(), "Tick", line, {xOf(shares[at]), 0, -1});
    AddSprite(tick, "results_bar", {4, tap.verdict == Verdict::Miss ? 40.0f : 30.0f},
              VerdictColor(tap.verdict));
  }
  // The corner fallen at is not among the taps, so it needs its own tick, drawn like a miss.
  if (const std::optional<int32_t> fell = a.fellAt(); fell && static_cast<size_t>(*fell) < shares.size()) {
    GameObject* tick = MakeObject(world(), "Tick", line, {xOf(shares[*fell]), 0, -1});
    AddSprite(tick, "results_bar", {4, 40}, VerdictColor(Verdict::Miss));
  }
  if (Sprite* mark = fallMark.get()) {
    const std::optional<double> fall = a.fallProgress();
    mark->gameObject().SetActive(fall.has_value());
    if (fall) {
      Vec3 p = mark->gameObject().localPosition();
      mark->gameObject().SetLocalPosition({xOf(*fall), p.y, p.z});
    }
  }
}

}  // namespace zb
