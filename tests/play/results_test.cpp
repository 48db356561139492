// The results of a game: the accuracy and tap-error figures of scripted games whose taps come
// at known moments from their corners (exact, all late, early and late, misses), the
// histogram's zones, the timeline's ticks and the place the ball fell, the records a few
// games leave in order, a new best announced, and the calibration hint after two games
// whose taps ran late.
#include "play/results_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "data/records.h"
#include "play_fixture.h"

namespace zb::play_test {
namespace {

// Sixteen taps, 300 units apart at 600 units a second: corner k comes k x 0.5 s after the
// start tap, and a tap t ms off it lies 0.6 t units away.
const Level kZigZag{1, 600, track_test::ZigZag(16)};
constexpr double kGap = 0.5;

// Taps the start at once and corner k when the ball is `offsetsMs[k - 1]` ms of its run
// from it (0.6 units a ms; negative: before it), at the exact moment within the frame; after
// the last offset no more taps (the ball falls at the next corner, unless every corner had
// its tap). The moment is worked out from where the ball stands, so a tap off its corner,
// which moves the ball's later path, does not move the later taps' errors.
void ScheduleTaps(PlayWorld& w, const std::vector<double>& offsetsMs) {
  w.input().tapNext = true;
  w.input().rule = [&w, offsetsMs, asked = 0]() mutable {
    PlayerController* ball = PlayerController::ins.get();
    const PlayState* game = ball ? ball->state.get() : nullptr;
    const int k = ball ? ball->countTap() : 0;
    if (!game || !game->isRunNow || k < 1 || k > static_cast<int>(offsetsMs.size()) ||
        asked >= k)
      return false;
    Vec3 node;
    if (!ball->NextNode(node)) return false;
    // The ball at the frame's start runs along its heading h at 600 units a second; the tap
    // comes when its distance to the node is D, early on the near side, late on the far.
    const double frameStart = w.world().time().start();
    const Vec3 p = ball->gameObject().position();
    const double rad = ball->motion.angleRosMove * 3.14159265358979323846 / 180;
    const double hx = -std::sin(rad), hy = std::cos(rad), v = 600;
    const double wx = p.x - node.x, wy = p.y - node.y;
    const double offset = offsetsMs[static_cast<size_t>(k - 1)];
    const double d = 0.6 * std::fabs(offset);
    const double b = wx * hx + wy * hy, c = wx * wx + wy * wy - d * d;
    // On the corner itself the path only touches the distance (a hair off in floats).
    const double disc = std::max(0.0, b * b - c);
    const double t = (offset < 0 ? -b - std::sqrt(disc) : -b + std::sqrt(disc)) / v;
    if (t < 0 || t > PlayWorld::kDt) return false;
    w.input().tapTimes.push_back(frameStart + t);
    asked = k;
    return false;
  };
}

struct Figures {
  int32_t perfect, great, good, miss;
  double accuracy, meanMs, sdMs;
  bool win;
};

Figures PlayScripted(const std::vector<double>& offsetsMs) {
  PlayWorld w({kZigZag});
  w.OpenAndLoad();
  ScheduleTaps(w, offsetsMs);
  EXPECT_TRUE(w.RunToEndScreen());
  const RunAccuracy& a = PlayState::ins->accuracy;
  return {a.Count(Verdict::Perfect), a.Count(Verdict::Great), a.Count(Verdict::Good),
          a.Count(Verdict::Miss),    a.Accuracy(),            a.MeanErrorMs(),
          a.SdErrorMs(),             PlayState::ins->isWin};
}

std::vector<double> Repeat(size_t n, std::vector<double> pattern) {
  std::vector<double> out;
  for (size_t i = 0; i < n; ++i) out.push_back(pattern[i % pattern.size()]);
  return out;
}

TEST(RunAccuracyInPlay, ScriptedTapsGiveExactFigures) {
  struct Case {
    const char* what;
    std::vector<double> offsetsMs;
    Figures expected;
  };
  const Case cases[] = {
      {"every corner exact", Repeat(15, {0}), {15, 0, 0, 0, 100, 0, 0, true}},
      {"every corner 10 ms late", Repeat(15, {10}), {15, 0, 0, 0, 100, 10, 0, true}},
      // 20 ms early is 12 units (PERFECT), 40 ms late 24 units (GREAT).
      // (An early tap after a late one would find its corner beside the ball's new path: the
      // pattern keeps every corner reachable at its distance.)
      {"early and late", Repeat(15, {-20, 40, 40, -20}),
       {7, 8, 0, 0, 100.0 * (7 * 3 + 8 * 2) / (15 * 3), (7 * -20.0 + 8 * 40.0) / 15,
        std::sqrt(7.0 * 8 / (15 * 15)) * 60, true}},
      // 70 ms late is 42 units (GOOD); no tap at corner 4: the ball falls there, a miss of a
      // corner it reached.
      {"a GOOD, then a fall", {0, -10, 70},
       {2, 0, 1, 1, 100.0 * (2 * 3 + 1) / (4 * 3), 20, std::sqrt((400.0 + 900 + 2500) / 3),
        false}},
      // 100 ms late is 60 units, beyond GOOD: a judged miss, which leaves no error of its own
      // in the mean; the ball runs on beside the track to the next corner and falls there, a
      // second miss.
      {"a miss late", {0, 0, 0, 100}, {3, 0, 0, 2, 60, 0, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Figures got = PlayScripted(c.offsetsMs);
    EXPECT_EQ(got.perfect, c.expected.perfect);
    EXPECT_EQ(got.great, c.expected.great);
    EXPECT_EQ(got.good, c.expected.good);
    EXPECT_EQ(got.miss, c.expected.miss);
    EXPECT_EQ(got.win, c.expected.win);
    // Positions are 32-bit floats: a hundredth of a millisecond is well beyond their error.
    EXPECT_NEAR(got.accuracy, c.expected.accuracy, 1e-9);
    EXPECT_NEAR(got.meanMs, c.expected.meanMs, 0.01);
    EXPECT_NEAR(got.sdMs, c.expected.sdMs, 0.01);
  }
}

// The level's games as the store keeps them, best first.
std::vector<GameRecord> BestOf(PlayWorld& w) {
  return Records::Best(&w.store(), 1);
}

TEST(RecordsInPlay, EveryGameIsKeptRankedAndABeatenBestIsAnnounced) {
  PlayWorld w({kZigZag});
  int64_t clock = 1'800'000'000;
  w.world().services().wallClock = [&clock] { return clock; };
  // Game by game: its taps, and whether the end screen says NEW BEST and offers calibrating.
  struct Game {
    const char* what;
    std::vector<double> offsetsMs;
    bool newBest, calibrate;
  };
  const Game games[] = {
      {"a fall at corner 4", {0, 0, 0}, false, false},      // the level's first game: no rival
      {"every corner exact", Repeat(15, {0}), true, false},  // beats it
      {"every corner 40 ms late", Repeat(15, {40}), false, false},
      {"every corner 20 ms late", Repeat(15, {20}), false, true},  // late twice in a row
  };
  w.OpenAndLoad();
  for (const Game& g : games) {
    SCOPED_TRACE(g.what);
    clock += 60;
    ScheduleTaps(w, g.offsetsMs);
    ASSERT_TRUE(w.RunToEndScreen());
    ResultsPanel& panel = *w.gm()->resultsPanel;
    EXPECT_EQ(panel.txtNewBest->gameObject().activeSelf(), g.newBest);
    EXPECT_EQ(panel.txtNewBest->text, g.newBest ? "NEW BEST!" : "");
    EXPECT_EQ(panel.objCalibrate->activeSelf(), g.calibrate);
    if (g.calibrate) {
      EXPECT_EQ(panel.txtHint->text, "TAPS 20.0 MS LATE TWO GAMES IN A ROW");
    }
    w.gm()->ButtonReplay();
    ASSERT_TRUE(w.RunUntil([] { return PlayState::ins && PlayState::ins->isStartGame; }, 400));
  }
  const std::vector<GameRecord> best = BestOf(w);
  ASSERT_EQ(best.size(), 4u);
  // Ranked by percent: 15 of 16 PERFECT twice (the earlier first), 3 of 16, none.
  EXPECT_EQ(best[0].time, 1'800'000'120);
  EXPECT_EQ(best[1].time, 1'800'000'240);
  EXPECT_EQ(best[2].time, 1'800'000'060);
  EXPECT_EQ(best[3].time, 1'800'000'180);
  const GameRecord& exact = best[0];
  EXPECT_EQ(exact.level, 1);
  EXPECT_EQ(exact.percent, 93);
  EXPECT_EQ(exact.stars, 3);
  EXPECT_TRUE(exact.win);
  EXPECT_EQ(exact.perfect, 15);
  EXPECT_DOUBLE_EQ(exact.accuracy, 100);
  EXPECT_EQ(exact.character, w.gm()->characterId());
  EXPECT_DOUBLE_EQ(exact.rate, 1);
  const GameRecord& fall = best[2];
  EXPECT_EQ(fall.percent, 18);
  EXPECT_EQ(fall.miss, 1);
  EXPECT_FALSE(fall.win);
  EXPECT_NEAR(best[3].meanErrorMs, 40, 0.01);
  EXPECT_EQ(best[3].great, 15);
  // The card's figures and the store's own bests agree.
  EXPECT_EQ(w.Stored("Key Perfect1"), 93);
}

TEST(ResultsPanelInPlay, TheTimelineTicksEachCornerReachedAndMarksTheFall) {
  PlayWorld w({kZigZag});
  w.OpenAndLoad();
  ScheduleTaps(w, {0, 40, 70});  // PERFECT, GREAT, GOOD, then no tap: a fall at corner 4
  ASSERT_TRUE(w.RunToEndScreen());
  ResultsPanel& panel = *w.gm()->resultsPanel;
  GameObject& line = *panel.timeline;
  std::vector<float> xs;
  std::vector<Color> colours;
  for (int i = 0; i < line.childCount(); ++i) {
    GameObject* tick = line.GetChild(i);
    if (tick->name() != "Tick") continue;
    xs.push_back(tick->localPosition().x);
    colours.push_back(tick->GetComponent<Sprite>()->color);
  }
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << "corners in the track's order";
  EXPECT_EQ(colours[0], ResultsPanel::VerdictColor(Verdict::Perfect));
  EXPECT_EQ(colours[1], ResultsPanel::VerdictColor(Verdict::Great));
  EXPECT_EQ(colours[2], ResultsPanel::VerdictColor(Verdict::Good));
  EXPECT_EQ(colours[3], ResultsPanel::VerdictColor(Verdict::Miss));
  // The corners lie evenly apart along the track: so do their ticks, the first a step from
  // the timeline's start (the start piece).
  const float width = panel.timelineWidth;
  const float step = xs[1] - xs[0];
  EXPECT_GT(step, 0);
  EXPECT_NEAR(xs[0] - step, -width / 2, 1);
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], step, 1) << i;
  // The ball fell at corner 4, past corner 3 and short of corner 5.
  ASSERT_TRUE(panel.fallMark->gameObject().activeSelf());
  const float fell = panel.fallMark->gameObject().localPosition().x;
  EXPECT_GT(fell, xs[2]);
  EXPECT_LE(fell, xs[3] + 0.01f);
  // The histogram: one tap in each of its three zones, late side.
  const auto bins = PlayState::ins->accuracy.Histogram();
  EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), 0), 3);
  EXPECT_EQ(bins[6], 1);   // on the corner
  EXPECT_EQ(bins[9], 1);   // 24 units late: GREAT's outer bin
  EXPECT_EQ(bins[11], 1);  // 42 units late: GOOD's outer bin
}

TEST(RunAccuracyBins, EachVerdictZoneCoversWholeBinsWithItsLimitsInside) {
  const struct {
    float distance;
    int bin;
  } cases[] = {{-45, 0}, {-30.01f, 1}, {-30, 2}, {-15.01f, 3}, {-15, 4}, {-0.01f, 5},
               {0, 6},   {7.5f, 6},    {15, 7},  {15.01f, 8},  {30, 9},  {45, 11}};
  for (const auto& c : cases) {
    EXPECT_EQ(RunAccuracy::BinOf(c.distance), c.bin) << c.distance;
    const float middle = (c.bin + 0.5f) * RunAccuracy::kBinWidth - Judge::kGood;
    EXPECT_EQ(Judge::Of(std::fabs(middle)), Judge::Of(std::fabs(c.distance))) << c.distance;
  }
}

}  // namespace
}  // namespace zb::play_test
