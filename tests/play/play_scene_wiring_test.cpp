// The play scene hands its parts their one game, and wires its feedback pieces as the ball and the
// background need: the verdict recorded on the screen layer, the background switch on the front
// sprite with its back one, and the flying dots set up and switched off, ready for launch; the
// pictures its loading cover shows from the first frame are the ones the host has made ahead.
#include "platform/log.h"
#include "play/bg_convert.h"
#include "play/camera_follow.h"
#include "play/dot_fly.h"
#include "play/gameplay_manager.h"
#include "play/play_scene.h"
#include "play/play_state.h"
#include "play/player_char_controller.h"
#include "play/start_prompt.h"
#include "play/status_tap.h"
#include "play_fixture.h"
#include "track/map_manager.h"

namespace zb::play_test {
namespace {

const Level kShort{1, 600, track_test::ZigZag(12)};

// Every part that reads or writes the game is handed the scene's one game: a part left
// unwired would sit still all game long (the camera would not follow, the character would
// not run, the background would never change) with nothing said.
TEST(PlaySceneWiring, EveryPartOfTheSceneSharesItsOneGame) {
  PlayWorld w({kShort});
  w.OpenAndLoad();
  World& world = w.world();
  const PlayState* game = world.Find(kPlayManagerObject)->GetComponent<PlayState>();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(PlayState::ins.get(), game);
  EXPECT_EQ(PlayWorld::ball().state.get(), game);
  EXPECT_EQ(GAMEPLAYMANAGER::ins->state.get(), game);
  EXPECT_EQ(world.Find("BgFront")->GetComponent<BgConvert>()->state.get(), game);
  EXPECT_EQ(world.Find(kPlayCameraObject)->GetComponent<CameraFollow>()->state.get(), game);
  EXPECT_EQ(world.Find("StartPrompt")->GetComponent<StartPrompt>()->state.get(), game);
  ASSERT_TRUE(GAMEPLAYMANAGER::ins->plChild);
  EXPECT_EQ(GAMEPLAYMANAGER::ins->plChild->state.get(), game);
  // The map the manager loaded is the game's track.
  EXPECT_EQ(game->M2.get(), GAMEPLAYMANAGER::ins->objMap->GetComponent<MapManager>());
  EXPECT_EQ(game->FolderConner.get(), GAMEPLAYMANAGER::ins->objMap->GetChild(0));
}

TEST(PlaySceneWiring, VerdictBackgroundAndDotsAreWiredAndReady) {
  PlayWorld w({kShort});
  LogCapture log;
  w.OpenAndLoad();
  EXPECT_EQ(log.lines(), 0) << log.text();

  ASSERT_TRUE(StatusTap::ins);
  EXPECT_EQ(StatusTap::ins->gameObject().parent()->name(), "Canvas");
  StatusTap::ins->ShakeTap("PERFECT x1");
  EXPECT_EQ(StatusTap::ins->sttTap->text, "PERFECT x1");

  auto* bg = w.world().Find("BgFront")->GetComponent<BgConvert>();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->sprBack.get(), w.world().Find("BgBack")->GetComponent<Sprite>());
  PlayState::ins->isConvertBG = true;
  w.Step(41);
  EXPECT_EQ(bg->spr->picture, "2");

  PlayerController& ball = PlayWorld::ball();
  ASSERT_FALSE(ball.effects.listDotFly.empty());
  for (const auto& d : ball.effects.listDotFly) EXPECT_FALSE(d->activeSelf());
  GameObject* dot = ball.effects.listDotFly[1].get();
  Vec3 marker = ball.effects.DotMove->position();
  dot->SetPosition({marker.x, marker.y - 300, dot->position().z});
  dot->SetActive(true);
  auto* fly = dot->GetComponent<DotFly>();
  fly->FlyNow();
  EXPECT_EQ(fly->tr.get(), dot->GetChild(0)->GetComponent<Trail>());
  for (int i = 0; i < 60 && dot->activeSelf(); ++i) w.Step();
  EXPECT_FALSE(dot->activeSelf()) << "the dot reaches the marker and rests";
  EXPECT_EQ(log.lines(), 0) << log.text();
}

// The host rasterises PlayCoverPictures long before a level: a cover picture left out of
// it, or listed at another size, is rasterised in the cover's first frame instead, a stall.
TEST(PlaySceneWiring, TheCoversPicturesAreTheOnesMadeAhead) {
  PlayWorld w({kShort});
  w.OpenAndLoad();
  GAMEPLAYMANAGER* gm = GAMEPLAYMANAGER::ins.get();
  ASSERT_NE(gm, nullptr);
  const Sprite* card = w.world().Find("HowToPlayPicture")->GetComponent<Sprite>();
  const Sprite* barBack = w.world().Find("LoadBarBack")->GetComponent<Sprite>();
  const Sprite* covers[] = {gm->bgFirtLoad.get(), card, gm->barLoad.get(), barBack};
  for (const Sprite* cover : covers) {
    ASSERT_NE(cover, nullptr);
    SCOPED_TRACE(cover->picture);
    bool listed = false;
    for (const CoverPicture& p : PlayCoverPictures())
      listed = listed || (cover->picture == p.picture && cover->size.x == p.size.x &&
                          cover->size.y == p.size.y);
    EXPECT_TRUE(listed);
  }
}

}  // namespace
}  // namespace zb::play_test
