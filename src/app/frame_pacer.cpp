#include "app/frame_pacer.h"

#include <algorithm>

namespace zb {

FramePacer::Clock::duration FramePacer::lead() const {
  return std::min(recentLongestWork_ + kSafetyMargin, period_);
}

FramePacer::Clock::time_point FramePacer::NextFrameStart(Clock::time_point start,
                                                         Clock::time_point end,
                                                         const gfx::PresentTiming& present) {
  if (pacing_ == Pacing::Uncapped || period_ <= Clock::duration::zero()) return end;
  const bool presentedThisFrame = present.returned >= start && present.returned <= end;
  const Clock::duration waited = presentedThisFrame ? present.took : Clock::duration::zero();
  const Clock::duration work = std::max(end - start - waited, Clock::duration::zero());
  // A 32nd off per frame: a slow frame stops counting within a second or two at 60 Hz.
  recentLongestWork_ = std::max(work, recentLongestWork_ - recentLongestWork_ / 32);
  Clock::time_point next = start + period_;
  if (pacing_ == Pacing::ByRefresh && presentedThisFrame && waited >= kWaitedForRefresh)
    next = present.returned + period_ - lead();  // the present returned at a refresh
  return std::max(next, end);
}

}  // namespace zb
