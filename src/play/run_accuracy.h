#pragma once
// RunAccuracy: how a game's taps went, for the end screen's results panel, the records and
// the run's JSON line. The ball hands it each judged tap's signed distance from its corner
// (negative: early, the corner still ahead); it keeps the verdicts in corner order and the
// tap errors in milliseconds of song time (distance / ball speed).
//
// Accuracy counts every corner the ball reached: PERFECT 100 %, GREAT 2/3, GOOD 1/3 and a
// miss 0, a tap beyond GOOD and the corner the ball fell at alike. The mean and spread of the
// errors, and the histogram, are over the taps that earned a verdict: a tap far off the
// corner says nothing of the player's timing.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "play/judge.h"

namespace zb {

class RunAccuracy {
 public:
  struct Tap {
    int32_t corner = 0;  // the tap's index (the first judged tap is 1)
    Verdict verdict = Verdict::Miss;
    float signedDistance = 0;  // world units, negative early
    double errorMs = 0;        // ms of song time, negative early
  };
  // The histogram's bins: the GOOD zone either side in kBins equal slices of distance, early
  // on the left, so that each verdict's zone covers whole bins (PERFECT the middle four).
  static constexpr int kBins = 12;
  static constexpr float kBinWidth = 2 * Judge::kGood / kBins;

  // A judged tap at corner `corner`, `signedDistance` world units from it, the ball running
  // `speed` world units a second (0 or less: no error in ms is known, it counts as 0).
  void AddTap(int32_t corner, float signedDistance, float speed);
  // The ball fell at corner `corner` without a tap for it: a miss. Once a game; a corner
  // already tapped is not counted again.
  void FellAt(int32_t corner);
  // Where the ball fell, as a share of the track (0 ... 1), for the timeline; set with the
  // fall.
  void SetFallProgress(double share) { fallProgress_ = share; }
  std::optional<double> fallProgress() const { return fallProgress_; }
  std::optional<int32_t> fellAt() const { return fellAt_; }

  const std::vector<Tap>& taps() const { return taps_; }
  int32_t Count(Verdict verdict) const;
  // The corners reached: the judged taps and the corner fallen at.
  int32_t CornersReached() const;
  // Percent, 0 ... 100 (0 with no corner reached).
  double Accuracy() const;
  // Of the taps that earned a verdict, ms (0 with none). The spread is the population
  // standard deviation.
  double MeanErrorMs() const;
  double SdErrorMs() const;
  // How many verdict taps fell in each bin, early first.
  std::array<int32_t, kBins> Histogram() const;
  // The bin of a signed distance within the GOOD limit.
  static int BinOf(float signedDistance);

 private:
  std::vector<Tap> taps_;
  std::optional<int32_t> fellAt_;
  std::optional<double> fallProgress_;
};

}  // namespace zb
