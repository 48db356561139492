// Low flash on the play scene's own changes: a background change fades out and in evenly in
// time, each half at least half a second at any frame rate, and an overlay that would come at
// once fades in over its time instead, every time it is shown.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/game_object.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "platform/world.h"
#include "play/bg_convert.h"
#include "play/calm_reveal.h"
#include "play/play_state.h"

namespace zb {
namespace {

// The change is driven by hand: the flag on the game state asks for it, then frames run until the
// converter is done, sampling the front sprite's alpha after each one.
TEST(LowFlashBackground, EachHalfOfAChangeTakesItsTimeAtAnyFrameRate) {
  for (double dt : {1.0 / 30, 1.0 / 60, 1.0 / 144, 1.0 / 1000}) {
    SCOPED_TRACE("dt " + std::to_string(dt));
    RunParameters run;
    run.lowFlash = true;
    World world;
    world.SetRun(run);
    Sprite* back = world.CreateObject("BgBack")->AddComponent<Sprite>();
    back->picture = "1";
    GameObject* frontObject = world.CreateObject("Bg");
    Sprite* front = frontObject->AddComponent<Sprite>();
    front->picture = "1";
    auto* bg = frontObject->AddComponent<BgConvert>();
    bg->sprBack = back;
    auto* game = world.CreateObject("Game")->AddComponent<PlayState>();
    bg->state = game;
    // One frame runs before the request, so the change is timed from a world already running.
    world.Step(dt);
    game->isConvertBG = true;
    const double asked = world.time().time;
    double largestStep = 0, lastAlpha = 1, clear = -1;
    // The converter may not be running until a frame has seen the request, so the time check
    // forces at least one step.
    while (bg->isRunConvert || world.time().time == asked) {
      world.Step(dt);
      largestStep = std::max(largestStep, std::abs(front->color.a - lastAlpha));
      lastAlpha = front->color.a;
      // Only the first frame at zero alpha counts; if none comes, clear stays -1 and the fade-out
      // check below fails.
      if (clear < 0 && front->color.a <= 0) clear = world.time().time;
      ASSERT_LT(world.time().time - asked, 5) << "the change ends";
    }
    EXPECT_EQ(back->picture, "2");
    EXPECT_EQ(front->picture, "2");
    EXPECT_FLOAT_EQ(front->color.a, 1);
    EXPECT_FALSE(game->isConvertBG);
    EXPECT_GE(clear - asked, BgConvert::kCalmHalfSeconds) << "the old picture fades out slowly";
    EXPECT_GE(world.time().time - clear, BgConvert::kCalmHalfSeconds - 1e-9);
    // An even fade moves the alpha by dt over the half's length each frame: with a half of 0.5 s,
    // a 1/30 s frame allows about 0.067. The slack covers float rounding.
    EXPECT_LE(largestStep, dt / BgConvert::kCalmHalfSeconds + 1e-4) << "evenly in time";
  }
}

TEST(CalmRevealTest, AnOverlayFadesInToItsOwnAlphasEachTimeItIsShown) {
  World world;
  GameObject* overlay = world.CreateObject("EndGame");
  Sprite* veil = overlay->AddComponent<Sprite>();
  veil->SetColor({1, 1, 1, 0.55f});
  GameObject* words = world.CreateObject("Words");
  words->SetParent(overlay);
  TextMesh* text = words->AddComponent<TextMesh>();
  text->SetColor({0.4f, 1, 0.95f, 1});
  auto* reveal = overlay->AddComponent<CalmReveal>();
  reveal->seconds = 0.6f;
  overlay->SetActive(false);
  world.Step(1.0 / 60);
  // The second showing would fail if the fade did not restart, or if it took a faded alpha as its
  // target.
  for (int shown = 0; shown < 2; ++shown) {
    overlay->SetActive(true);
    world.Step(0.1);
    // After 0.1 s of 0.6 s each alpha is a sixth of its own: about 0.092 for the veil, 0.167 for
    // the words.
    EXPECT_NEAR(veil->color.a, 0.55f * 0.1f / 0.6f, 1e-3);
    EXPECT_NEAR(text->color.a, 0.1f / 0.6f, 1e-3);
    // Six more frames make 0.7 s, past the end, so the alphas must stop at their targets.
    for (int i = 0; i < 6; ++i) world.Step(0.1);
    EXPECT_FLOAT_EQ(veil->color.a, 0.55f);
    EXPECT_FLOAT_EQ(text->color.a, 1);
    EXPECT_EQ(text->color.r, 0.4f) << "only the alpha fades";
    overlay->SetActive(false);
    world.Step(0.1);
  }
}

}  // namespace
}  // namespace zb
