#include "play/count_in.h"

#include <cmath>
#include <map>

namespace zb {

double CountInBeat(const std::vector<double>& gapSeconds, double fallback) {
  constexpr double kBucket = 0.01;
  std::map<long, int> counts;  // gap in buckets -> how many
  for (double gap : gapSeconds)
    if (std::isfinite(gap) && gap >= 0.05 && gap <= 10) ++counts[std::lround(gap / kBucket)];
  long best = -1;
  int bestCount = 0;
  for (const auto& [bucket, count] : counts)  // shortest first: ties keep the shorter gap
    if (count > bestCount) {
      best = bucket;
      bestCount = count;
    }
  if (best < 0) return fallback;
  // The mean of the gaps in that bucket, so the beat is not rounded to 10 ms.
  double sum = 0;
  int n = 0;
  for (double gap : gapSeconds)
    if (std::isfinite(gap) && std::lround(gap / kBucket) == best) {
      sum += gap;
      ++n;
    }
  double beat = sum / n;
  while (beat > 1.0) beat /= 2;
  while (beat < 0.3) beat *= 2;
  return beat;
}

}  // namespace zb
