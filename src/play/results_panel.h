#pragma once
// The results of a game, on a panel under the end screen's own: the accuracy and the shares
// of PERFECT, GREAT and GOOD over the corners reached, the mean and spread of the tap errors
// in ms, a histogram of the errors (early left, late right) in the verdicts' zones, and a
// timeline of the run along the track with each corner's verdict as a tick and the place the
// ball fell. A game that heads its level's records is announced; when the taps have run
// more than kTimingOffMs early (or late) two games in a row, the panel says so and offers the
// calibration page.
//
// The summing up (SumUpGame) is pure on the game and the store's records, read before the
// game's own record is added.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/records.h"
#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/math.h"
#include "platform/ref.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "play/judge.h"

namespace zb {

class PlayState;
class ProgressStore;

// Mean tap errors beyond this (ms, either way) in two games in a row suggest calibrating.
constexpr double kTimingOffMs = 15;
// A game with fewer taps that earned a verdict says too little about the player's timing.
constexpr int32_t kLeastTapsForTiming = 5;

struct GameSummary {
  GameRecord record;                     // this game
  std::optional<GameRecord> bestBefore;  // the level's best before this game
  bool bestOfLevel = false;              // this game heads the level's records now
  bool beatBest = false;                 // ... over an earlier best
  bool timingOff = false;                // this game and the one before both off the same way
};

// The ball fell at `at`, heading `heading`: the corner it ran for (when it came within GOOD
// reach of it or passed it) counts as a miss, and where it fell is kept as a share of the
// track.
void SettleFall(PlayState& game, Vec3 at, int heading);

// This game's record and how it stands against the store's: `store` may be null (no
// records). `percent` is the end screen's; `character` the one worn.
GameSummary SumUpGame(const PlayState& game, ProgressStore* store, int32_t level, int32_t percent,
                      int32_t character, int64_t time);

// Both games off by more than kTimingOffMs the same way, each on enough taps.
bool TimingOff(const GameRecord& now, const std::optional<GameRecord>& before);

// The share of the way along a path through `points` (the track's start, its corners in
// order, its end) at which each point lies: 0 for the first, 1 for the last.
std::vector<double> PathShares(const std::vector<Vec3>& points);
// The track of `game` as such a path: the start piece, the corner nodes, the end piece.
std::vector<Vec3> TrackPath(const PlayState& game);

// Text for the panel.
std::string AccuracyText(double accuracy);               // "ACCURACY 91.7%"
std::string TimingText(double meanMs, double sdMs);      // "MEAN 4.2 MS LATE  SPREAD 12.0 MS"
std::string SharesText(const PlayState& game);           // "PERFECT 80% GREAT 15% ..."

class ResultsPanel : public Component {
  ZB_COMPONENT(ResultsPanel)
 public:
  // --- scene ---
  Ref<TextMesh> txtAccuracy, txtShares, txtTiming, txtNewBest, txtHint;
  Ref<GameObject> objCalibrate;          // the hint's button to the calibration page
  std::vector<Ref<Sprite>> bins;         // the histogram's bars, early first, on their baseline
  float binHeight = 110;                 // the tallest bar, design units
  Ref<GameObject> timeline;              // the timeline's bar; ticks are made on it
  float timelineWidth = 600;             // design units, centred on the timeline's object
  Ref<Sprite> fallMark;                  // where the ball fell, hidden when it did not

  // Registers "ButtonCalibrate".
  ResultsPanel();

  // Fills the panel for `game`, summed up as `summary`.
  void Show(const GameSummary& summary, const PlayState& game);
  // Opens the calibration page.
  void ButtonCalibrate();

  // The colour of a verdict on the panel (the hit-error bar's).
  static Color VerdictColor(Verdict verdict);
};

}  // namespace zb
