// Practice laps watched from inside the scene, headless from the boot screen as
// `--play 1 --practice` runs them with the bot tapping: what each new lap shows and what the
// ball leaves behind it, and the map picture under the strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/game_host.h"
#include "app/run_modes.h"
#include "platform/game_object.h"
#include "platform/sprite.h"
#include "play/play_state.h"
#include "play/player_controller.h"
#include "play/practice_strip.h"
#include "play/status_tap.h"
#include "shipped_taps.h"

namespace zb {
namespace {

// Sampled first in every frame (the bot adds its taps after it): calls `look` with the
// ball of a practice that has begun.
class Watcher : public InputSource {
 public:
  explicit Watcher(std::function<void(PlayerController&)> look) : look_(std::move(look)) {}
  void Sample(int64_t, double, Input&) override {
    PlayerController* ball = PlayerController::ins.get();
    if (ball && ball->state && ball->state->practice && ball->practice.begun()) look_(*ball);
  }

 private:
  std::function<void(PlayerController&)> look_;
};

int Practise(int from, int to, int laps, InputSource& watcher) {
  Options options = ShippedLevelOptions(1, 1.0 / 60);
  options.autoplay = true;
  options.practice = true;
  options.practiceFrom = from;
  options.practiceTo = to;
  options.practiceLaps = laps;
  GameHost host(options, ZIGBEAT_TEST_ASSETS);
  return RunPracticeHeadless(host, &watcher);
}

int ActiveLines(const PlayState& game, int first, int last) {
  int active = 0;
  const GameObject* lines = game.FolderLine.get();
  for (int i = std::max(0, first); lines && i <= std::min(last, lines->childCount() - 1); ++i)
    active += lines->GetChild(i)->activeSelf() ? 1 : 0;
  return active;
}

TEST(PracticeScene, EachLapStartsWithoutTheLastVerdictOnItsWholeTrackAndHidesWhatTheBallLeft) {
  constexpr int kFrom = 8, kTo = 40;
  int lapStartsSeen = 0, verdictsCarried = 0, fewestActive = 1 << 30, spanLines = 0;
  std::string carried;
  bool wasWaiting = false;
  Watcher watcher([&](PlayerController& ball) {
    const PlayState& game = *ball.state;
    const bool waiting = ball.practice.waiting();
    const int lines = ActiveLines(game, kFrom, kTo);
    if (waiting && !wasWaiting && !ball.practice.laps().empty()) {
      ++lapStartsSeen;
      const StatusTap* status = StatusTap::ins.get();
      if (status && status->sttTap && !status->sttTap->text.empty())
        ++verdictsCarried, carried = status->sttTap->text;
      // The lap runs over the whole span again.
      EXPECT_EQ(lines, kTo - kFrom + 1) << "lap " << ball.practice.laps().size() + 1;
    }
    if (!waiting) fewestActive = std::min(fewestActive, lines);
    spanLines = kTo - kFrom + 1;
    wasWaiting = waiting;
  });
  ASSERT_EQ(Practise(kFrom, kTo, 3, watcher), 0);
  EXPECT_EQ(lapStartsSeen, 2);
  EXPECT_EQ(verdictsCarried, 0) << "a new lap showed \"" << carried << "\"";
  // Two seconds after the ball leaves a piece it goes, as in a game: by the span's end most
  // of the span's pieces are gone.
  EXPECT_LT(fewestActive, spanLines / 2) << "the pieces behind the ball stay";
}

TEST(PracticeScene, TheMapPictureRunsUnderTheMarksWithTheSpanBright) {
  const PracticeStrip* strip = nullptr;
  size_t stretches = 0;
  int brightInside = 0, brightOutside = 0;
  int32_t corners = 0;
  Watcher watcher([&](PlayerController& ball) {
    if (!strip) {
      ball.world().ForEachLive([&](const Component& c) {
        if (const auto* s = dynamic_cast<const PracticeStrip*>(&c)) strip = s;
      });
    }
    if (!strip || strip->mapStretches().empty() || stretches) return;
    stretches = strip->mapStretches().size();
    corners = ball.practice.cornerCount();
    const PracticeRequest& span = *ball.state->practice;
    for (size_t i = 0; i < stretches; ++i) {
      const Sprite* s = strip->mapStretches()[i].get();
      ASSERT_NE(s, nullptr);
      // Stretch i joins corners i and i + 1: it stands between their places on the bar.
      const float x = s->gameObject().localPosition().x;
      EXPECT_NEAR(x, (strip->XOf(static_cast<int32_t>(i)) + strip->XOf(static_cast<int32_t>(i) + 1)) / 2, 0.01f);
      const bool inside = static_cast<int32_t>(i) >= span.from && static_cast<int32_t>(i) < span.to;
      const bool bright = s->color.a > 0.9f;
      (inside ? brightInside : brightOutside) += bright ? 1 : 0;
    }
  });
  ASSERT_EQ(Practise(8, 24, 1, watcher), 0);
  ASSERT_GT(corners, 24);
  EXPECT_EQ(stretches, static_cast<size_t>(corners - 1));
  EXPECT_EQ(brightInside, 16);
  EXPECT_EQ(brightOutside, 0);
}

}  // namespace
}  // namespace zb
