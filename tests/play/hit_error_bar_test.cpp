// The hit-error bar: the sign of a tap's distance (early before the corner, late past it)
// on every heading, where a mark lands and its verdict colour, the fade at any frame rate,
// the pool, and in the play scene: real early and late taps marked on their sides, and the
// settings switch hiding the bar.
#include "play/hit_error_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "play/ball_effects.h"
#include "play/tap_judge.h"
#include "play_fixture.h"

namespace zb {
namespace {

TEST(HitErrorSign, NegativeWhileTheCornerLiesAheadAlongTheHeadingIn) {
  struct Case {
    const char* what;
    Vec3 ball, corner;
    int heading;
    float expected;
  };
  const float diagonal = 20 / std::sqrt(2.0f);
  const Case cases[] = {
      {"up, short of the corner", {0, 80, -3}, {0, 100, -1}, 0, -20},
      {"up, past the corner", {0, 120, -3}, {0, 100, -1}, 0, 20},
      {"on the corner", {0, 100, -3}, {0, 100, -1}, 0, 0},
      {"left (90), short", {-80, 0, 0}, {-100, 0, 0}, 90, -20},
      {"left (90), past", {-120, 0, 0}, {-100, 0, 0}, 90, 20},
      {"down (180), short", {5, -95, 0}, {5, -100, 0}, 180, -5},
      {"up-left (45), short", {-100 + diagonal, 100 - diagonal, 0}, {-100, 100, 0}, 45, -20},
      {"up-right (-45), past", {100 + diagonal, 100 + diagonal, 0}, {100, 100, 0}, -45, 20},
      {"405, unwrapped, past", {-100 - diagonal, 100 + diagonal, 0}, {-100, 100, 0}, 405, 20},
      // Off the track's line after an earlier early turn: the whole distance, signed.
      {"beside the line, short", {10, 95, 0}, {0, 100, 0}, 0, -std::sqrt(125.0f)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(HitErrorBar::SignedDistance(c.ball, c.corner, c.heading), c.expected, 1e-3)
        << c.what;
}

constexpr double kDt = 1.0 / 60;
constexpr int kPool = 4;

// A bar of four marks on its own (no data manager: the switch reads as never touched).
class HitErrorBarTest : public ::testing::Test {
 protected:
  HitErrorBarTest() {
    World::AwakeBatch batch(world_);
    GameObject* o = world_.CreateObject("HitErrorBar");
    bar_ = o->AddComponent<HitErrorBar>();
    bar_->halfWidth = 180;
    for (int i = 0; i < kPool; ++i) {
      GameObject* m = world_.CreateObject("Mark" + std::to_string(i));
      m->SetParent(o);
      bar_->marks.push_back(m->AddComponent<Sprite>());
    }
  }
  Sprite& Mark(int i) { return *bar_->marks[static_cast<size_t>(i)].get(); }
  std::vector<int> Showing() {
    std::vector<int> out;
    for (int i = 0; i < kPool; ++i)
      if (Mark(i).gameObject().activeSelf()) out.push_back(i);
    return out;
  }

  World world_;
  HitErrorBar* bar_ = nullptr;
};

TEST_F(HitErrorBarTest, MarksLandOnTheirSideInTheirVerdictColourAndPinBeyondGood) {
  world_.Step(kDt);
  EXPECT_TRUE(Showing().empty()) << "no mark before a tap";
  struct Case {
    float distance, x;
    Color color;
  };
  const Color perfect = HitErrorBar::MarkColor(0), great = HitErrorBar::MarkColor(30),
              good = HitErrorBar::MarkColor(45), beyond = HitErrorBar::MarkColor(46);
  const Case cases[] = {
      {0, 0, perfect},      {-15, -60, perfect},  {15, 60, perfect},  {-15.5f, -62, great},
      {30, 120, great},     {-30.5f, -122, good}, {45, 180, good},    {-45, -180, good},
      {45.5f, 180, beyond}, {-46, -180, beyond},  {400, 180, beyond}, {-1000, -180, beyond},
  };
  EXPECT_NE(perfect, great);
  EXPECT_NE(great, good);
  EXPECT_NE(good, beyond);
  for (const Case& c : cases) {
    bar_->MarkTap(c.distance);
    // The newest mark is the one placed last, nearest of all.
    const Sprite* newest = nullptr;
    for (int i = 0; i < kPool; ++i)
      if (!newest ||
          Mark(i).gameObject().localPosition().z < newest->gameObject().localPosition().z)
        newest = &Mark(i);
    ASSERT_TRUE(newest->gameObject().activeSelf()) << c.distance;
    EXPECT_FLOAT_EQ(newest->gameObject().localPosition().x, c.x) << c.distance;
    EXPECT_EQ(newest->color, c.color) << c.distance;
  }
}

TEST_F(HitErrorBarTest, AMarkFadesOutOverASecondAtAnyFrameRate) {
  for (double dt : {1.0 / 30, 1.0 / 60, 1.0 / 144, 1.0 / 1000}) {
    SCOPED_TRACE("frame time " + std::to_string(dt));
    world_.Step(dt);
    bar_->MarkTap(-20);
    const std::vector<int> placed = Showing();
    ASSERT_EQ(placed.size(), 1u);
    Sprite& mark = Mark(placed[0]);
    EXPECT_FLOAT_EQ(mark.color.a, 1);
    float alpha = 1;
    double elapsed = 0;
    while (elapsed + dt < 0.5) {
      world_.Step(dt);
      elapsed += dt;
      EXPECT_LT(mark.color.a, alpha) << "fading every frame";
      alpha = mark.color.a;
    }
    // About half a second in: still clearly there, whatever the frame rate.
    EXPECT_NEAR(mark.color.a, 0.75f, 0.06f);
    while (elapsed < HitErrorBar::kFadeSeconds - 2 * dt) {
      world_.Step(dt);
      elapsed += dt;
    }
    EXPECT_TRUE(mark.gameObject().activeSelf()) << "not gone before a second";
    world_.Step(dt);
    world_.Step(dt);
    world_.Step(dt);
    EXPECT_FALSE(mark.gameObject().activeSelf()) << "gone after a second: nothing to draw";
  }
}

TEST_F(HitErrorBarTest, AFullPoolReusesTheOldestMark) {
  world_.Step(kDt);
  for (int i = 0; i < kPool; ++i) {
    bar_->MarkTap(static_cast<float>(-10 * (i + 1)));
    world_.Step(kDt);
  }
  EXPECT_EQ(Showing().size(), static_cast<size_t>(kPool));
  const float oldestAlpha = Mark(0).color.a;
  bar_->MarkTap(40);
  EXPECT_FLOAT_EQ(Mark(0).gameObject().localPosition().x, 160) << "the oldest mark moved";
  EXPECT_FLOAT_EQ(Mark(0).color.a, 1);
  EXPECT_LT(oldestAlpha, Mark(1).color.a);
  EXPECT_FLOAT_EQ(Mark(1).gameObject().localPosition().x, -80) << "the others stay";
}

TEST(HitErrorBarAbsent, ATapShownWithoutABarOrAnyEffectWiredBreaksNothing) {
  BallEffects effects;  // nothing wired: no bar, no verdict text, no pools
  JudgedTap tap;
  tap.judged = true;
  tap.verdict = Verdict::Great;
  tap.count = 1;
  tap.starLit = 1;
  tap.nextBackground = true;
  effects.ShowTap(tap, {0, 0, -3}, 16);
  EXPECT_FLOAT_EQ(effects.runBar, 1.0f / 16) << "the progress still counts the tap";
}

}  // namespace
}  // namespace zb

namespace zb::play_test {
namespace {

const Level kZigZag{1, 600, track_test::ZigZag(16)};

// The marks the real play scene's bar shows, by their x.
std::vector<float> ShownMarks() {
  std::vector<float> xs;
  if (HitErrorBar* bar = PlayWorld::ball().effects.hitErrorBar.get())
    for (const Ref<Sprite>& m : bar->marks)
      if (m && m->gameObject().activeInHierarchy()) xs.push_back(m->gameObject().localPosition().x);
  return xs;
}

// Taps the start, then the next corner early (about 30 to 40 units before it), then the
// one after late (about 15 to 25 units past it). Each step of the ball is 10 units.
void TapEarlyThenLate(PlayWorld& w) {
  w.input().rule = [last = 1e9f]() mutable {
    PlayerController* ball = PlayerController::ins.get();
    const PlayState* game = ball ? ball->state.get() : nullptr;
    if (!game || !game->isStartGame || game->isDie) return false;
    if (game->countTap == 0) return true;
    Vec3 node;
    if (game->countTap > 2 || !ball->NextNode(node)) return false;
    const Vec3 here = ball->gameObject().position();
    node.z = here.z;
    const float d = Distance(here, node);
    if (game->countTap == 1) return d <= 40;
    // Past the corner once the distance grows again.
    const bool growing = d > last;
    last = d;
    return growing && d >= 15;
  };
}

TEST(HitErrorInPlay, AnEarlyTapMarksLeftAndALateTapRight) {
  PlayWorld w({kZigZag});
  w.OpenAndLoad();
  ASSERT_TRUE(w.ball().effects.hitErrorBar);
  EXPECT_TRUE(w.ball().effects.hitErrorBar->shown()) << "on by default";
  TapEarlyThenLate(w);
  ASSERT_TRUE(w.RunUntil([] { return PlayWorld::game().countTap == 2; }, 600));
  std::vector<float> marks = ShownMarks();
  ASSERT_EQ(marks.size(), 1u) << "the start tap has no corner and leaves no mark";
  EXPECT_LT(marks[0], -40) << "early, left of the centre";
  ASSERT_TRUE(w.RunUntil([] { return PlayWorld::game().countTap == 3; }, 600));
  marks = ShownMarks();
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_TRUE(marks[0] > 40 || marks[1] > 40) << "late, right of the centre";
  EXPECT_TRUE(marks[0] < -40 || marks[1] < -40) << "the early mark is still fading";
}

TEST(HitErrorInPlay, SwitchedOffTheBarIsHiddenAndMarksNothing) {
  gfx::Image shots[2];
  for (bool off : {false, true}) {
    PlayWorld w({kZigZag});
    ASSERT_TRUE(w.EnableOffscreen());
    if (off) w.store().SetInt("Key Hit Error Off", 1);
    w.OpenAndLoad();
    ASSERT_TRUE(w.ball().effects.hitErrorBar);
    EXPECT_EQ(w.ball().effects.hitErrorBar->shown(), !off);
    TapEarlyThenLate(w);
    ASSERT_TRUE(w.RunUntil([] { return PlayWorld::game().countTap == 2; }, 600));
    EXPECT_EQ(ShownMarks().size(), off ? 0u : 1u);
    shots[off ? 1 : 0] = w.Shot();
  }
  // The bar's strip under the verdict, drawn only when on.
  int differing = 0;
  for (int y = 640 - 395 - 15; y <= 640 - 395 + 15; ++y)
    for (int x = 180; x <= 540; ++x) {
      gfx::Rgba8 p = shots[0].At(x, y), q = shots[1].At(x, y);
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30) ++differing;
    }
  EXPECT_GT(differing, 1500);
}

}  // namespace
}  // namespace zb::play_test
