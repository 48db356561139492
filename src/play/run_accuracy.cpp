#include "play/run_accuracy.h"

#include <algorithm>
#include <cmath>

namespace zb {

void RunAccuracy::AddTap(int32_t corner, float signedDistance, float speed) {
  Tap tap;
  tap.corner = corner;
  tap.verdict = Judge::Of(std::fabs(signedDistance));
  tap.signedDistance = signedDistance;
  // The ball covers `speed` world units a second of the song: the distance is the time off.
  tap.errorMs = speed > 0 ? static_cast<double>(signedDistance) / speed * 1000.0 : 0.0;
  taps_.push_back(tap);
}

void RunAccuracy::FellAt(int32_t corner) {
  if (fellAt_) return;
  for (const Tap& tap : taps_)
    if (tap.corner == corner) return;
  fellAt_ = corner;
}

int32_t RunAccuracy::Count(Verdict verdict) const {
  const auto n = std::count_if(taps_.begin(), taps_.end(),
                               [verdict](const Tap& t) { return t.verdict == verdict; });
  return static_cast<int32_t>(n) + (verdict == Verdict::Miss && fellAt_ ? 1 : 0);
}

int32_t RunAccuracy::CornersReached() const {
  return static_cast<int32_t>(taps_.size()) + (fellAt_ ? 1 : 0);
}

double RunAccuracy::Accuracy() const {
  const int32_t reached = CornersReached();
  if (reached == 0) return 0;
  // In thirds, so that an all-GREAT game is exactly 200/3 %.
  int64_t thirds = 0;
  for (const Tap& tap : taps_) {
    switch (tap.verdict) {
      case Verdict::Perfect:
        thirds += 3;
        break;
      case Verdict::Great:
        thirds += 2;
        break;
      case Verdict::Good:
        thirds += 1;
        break;
      case Verdict::Miss:
        break;
    }
  }
  return static_cast<double>(thirds) * 100.0 / (3.0 * reached);
}

double RunAccuracy::MeanErrorMs() const {
  double sum = 0;
  int n = 0;
  for (const Tap& tap : taps_)
    if (tap.verdict != Verdict::Miss) {
      sum += tap.errorMs;
      ++n;
    }
  return n ? sum / n : 0;
}

double RunAccuracy::SdErrorMs() const {
  const double mean = MeanErrorMs();
  double squares = 0;
  int n = 0;
  for (const Tap& tap : taps_)
    if (tap.verdict != Verdict::Miss) {
      squares += (tap.errorMs - mean) * (tap.errorMs - mean);
      ++n;
    }
  return n ? std::sqrt(squares / n) : 0;
}

int RunAccuracy::BinOf(float signedDistance) {
  // The verdicts' limits are inclusive, so a bin holds (edge, edge + width] away from the
  // corner: a tap exactly 15 early lies in the PERFECT zone's outer bin.
  constexpr int kHalf = kBins / 2;
  const float away = std::fabs(signedDistance);
  const int slot =
      away == 0 ? 0 : std::clamp(static_cast<int>(std::ceil(away / kBinWidth)) - 1, 0, kHalf - 1);
  return signedDistance < 0 ? kHalf - 1 - slot : kHalf + slot;
}

std::array<int32_t, RunAccuracy::kBins> RunAccuracy::Histogram() const {
  std::array<int32_t, kBins> bins{};
  for (const Tap& tap : taps_)
    if (tap.verdict != Verdict::Miss) bins[static_cast<size_t>(BinOf(tap.signedDistance))] += 1;
  return bins;
}

}  // namespace zb
