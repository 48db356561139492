/*
 * Feeds CountInBeat lists of gaps and compares the beat it picks, one table row for each rule.
 */
#include "play/count_in.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

// The winning gap is halved or doubled when needed: 1.6 becomes 0.8, and 0.2 becomes 0.4.
TEST(CountInBeat, TheMostCommonGapBroughtToAPaceToFollow) {
  struct Case {
    const char* name;
    std::vector<double> gaps;
    double beat;
  } cases[] = {
      {"beats and double beats", {0.566, 1.132, 0.566, 0.566, 1.132, 0.283}, 0.566},
      {"a tie keeps the shorter", {0.5, 0.5, 0.75, 0.75}, 0.5},
      {"every other beat halves", {1.6, 1.6, 0.8}, 0.8},
      {"half beats double", {0.2, 0.2, 0.2, 0.4}, 0.4},
      {"nothing usable", {}, 0.5},
      {"zero gaps are no beat", {0, 0, 0}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(CountInBeat(c.gaps, 0.5), c.beat, 1e-9);
  }
}

}  // namespace
}  // namespace zb
