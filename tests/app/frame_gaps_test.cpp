// The frame intervals a game in a window reports: an ad's time is no frame of the game's.
#include "app/frame_gaps.h"

#include <gtest/gtest.h>

#include <vector>

namespace zb {
namespace {

using Ms = std::chrono::duration<double, std::milli>;

struct Step {
  double atMs;      // when the game's frame comes
  bool adBefore;    // an ad showed since the frame before
  double expected;  // the interval reported
};

TEST(FrameGapsTest, AnIntervalAcrossAnAdIsLeftOutAndTheNextOneCountsAgain) {
  const std::vector<Step> steps = {
      {0, false, 0},      // the first frame has no interval
      {16, false, 16},    // the game's own frames
      {50, false, 34},    // a long one counts
      {5050, true, 0},    // five seconds of an ad that stopped the game
      {5067, false, 17},  // the frames after it count again
      {5100, true, 0},    // an ad over a running game
      {5116, false, 16},
  };
  FrameGaps gaps;
  const auto start = FrameGaps::Clock::now();
  for (const Step& step : steps) {
    if (step.adBefore) gaps.AdShown();
    const auto at = start + std::chrono::duration_cast<FrameGaps::Clock::duration>(Ms(step.atMs));
    EXPECT_NEAR(gaps.Frame(at), step.expected, 1e-6) << "frame at " << step.atMs << " ms";
  }
}

}  // namespace
}  // namespace zb
