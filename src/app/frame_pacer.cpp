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
  // On the grid while this frame started within half a period of its aim; after a stall or
  // a rest (or at the first frame) the grid starts anew from this frame.
  const Clock::duration off = start > aimed_ ? start - aimed_ : aimed_ - start;
  Clock::time_point next = (off < period_ / 2 ? aimed_ : start) + period_;
  if (pacing_ == Pacing::ByRefresh && presentedThisFrame && waited >= kWaitedForRefresh)
    next = present.returned + period_ - lead();  // the present returned at a refresh
  aimed_ = std::max(next, end);
  return aimed_;
}

}  // namespace zb
