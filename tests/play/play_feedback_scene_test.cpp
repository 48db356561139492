// The ready-made scene pieces: built inside a scene, they wire themselves as the ball and
// the background need (verdict recorded, back sprite wired, dots set up and switched off).
#include "play/play_feedback_scene.h"

#include <gtest/gtest.h>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/sprites.h"
#include "platform/world.h"
#include "play/bg_convert.h"
#include "play/dot_fly.h"
#include "play/play_feedback_room.h"
#include "play/player_controller.h"
#include "play/status_tap.h"

namespace zb {

TEST(PlayFeedbackSceneTest, PiecesBuiltInASceneAreWiredAndReady) {
  ResetPlayFeedbackStatics();
  World world;
  std::vector<GameObject*> dots;
  GameObject* marker = nullptr;
  // The builder runs when the scene is loaded, not here, so dots and marker, captured by
  // reference, stay empty until LoadSceneNow.
  world.RegisterScene("Pieces", [&](World& w) {
    GameObject* hud = w.CreateObject("HUD");
    hud->AddComponent<UiLayer>();
    BuildVerdictText(w, hud);
    BuildBackground(w);
    dots = BuildDotFlyPool(w, 3, nullptr, -2);
    auto* ball = w.CreateObject("Ball")->AddComponent<PlayerController>();
    marker = w.CreateObject("DotMove");
    ball->DotMove = marker;
    // Set by hand while the scene is being built, so the ball can be reached from the first frame
    // on; the end of the test clears it again.
    PlayerController::ins = ball;
  });
  // Capturing starts before the load, so a complaint from the wiring or the first frame counts
  // too.
  LogCapture log;
  world.LoadSceneNow("Pieces");
  world.Step(1.0 / 60);
  EXPECT_EQ(log.lines(), 0) << log.text();

  ASSERT_TRUE(StatusTap::ins);
  EXPECT_EQ(StatusTap::ins->gameObject().parent()->name(), "HUD");
  StatusTap::ins->ShakeTap("PERFECT x1");
  EXPECT_EQ(StatusTap::ins->sttTap->text, "PERFECT x1");

  auto* bg = world.Find("BgFront")->GetComponent<BgConvert>();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->sprBack.get(), world.Find("BgBack")->GetComponent<Sprite>());
  BgConvert::isConvertBG = true;
  // 41 frames of 1/60 s are about 0.68 s, by which time the static flag alone must have brought
  // the front sprite to picture "2".
  for (int i = 0; i < 41; ++i) world.Step(1.0 / 60);
  EXPECT_EQ(bg->spr->picture, "2");

  ASSERT_EQ(dots.size(), 3u);
  for (GameObject* d : dots) EXPECT_FALSE(d->activeSelf());
  GameObject* dot = dots[1];
  dot->SetPosition({0, -300, -2});
  dot->SetActive(true);
  auto* fly = dot->GetComponent<DotFly>();
  fly->FlyNow();
  EXPECT_EQ(fly->tr.get(), dot->GetChild(0)->GetComponent<Trail>());
  // Leaves as soon as the dot switches itself off; one still active after 30 frames, half a
  // second, fails the check below.
  for (int i = 0; i < 30 && dot->activeSelf(); ++i) world.Step(1.0 / 60);
  EXPECT_FALSE(dot->activeSelf());
  // The capture is never emptied, so this covers the whole run since the load.
  EXPECT_EQ(log.lines(), 0) << log.text();

  PlayerController::ins = {};
  ResetPlayFeedbackStatics();
}

}  // namespace zb
