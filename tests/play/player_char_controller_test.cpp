// The character: every shipped template loads and wires its parts; the spin with its -360
// frame; the animated character's animators following the run and the jumps; and the
// stored selection (not the loaded template) deciding which character animates.
#include "play/player_char_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "data/data_manager.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/platform_room.h"
#include "platform/sprite_animator.h"
#include "platform/store/memory_store.h"
#include "platform/templates.h"
#include "platform/world.h"
#include "play/play_room.h"
#include "play/play_state.h"
#include "play/player_controller.h"

namespace zb {
namespace {

constexpr double kDt = 1.0 / 60;

class CharacterTest : public ::testing::Test {
 protected:
  CharacterTest() : library_(ZIGBEAT_TEST_ASSETS), world_(Services{.store = &store_}) {
    RegisterPlatformComponents();
    RegisterPlayRoom(world_);
    world_.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
    game_ = world_.CreateObject("Game")->AddComponent<PlayState>();
  }

  // Stores the selection, copies "Character/<id>" under a folder (as the play scene does)
  // and runs the first frame, in which the character starts.
  PlayerCharController* Load(int stored, int id) {
    DATAMANAGER::setData(DATAMANAGER::KeyCharSelected, stored);
    auto tpl = library_.Load("Character/" + std::to_string(id));
    if (!tpl) return nullptr;
    GameObject* folder = world_.CreateObject("FolderPlayer");
    GameObject* copy = TemplateLibrary::Instantiate(world_, *tpl);
    copy->SetParent(folder, true);
    PlayerCharController* character = copy->GetComponent<PlayerCharController>();
    if (character) character->state = game_;  // as the play scene's manager wires it
    world_.Step(kDt);
    return character;
  }
  static float Spin(PlayerCharController* c) { return c->SprChar->gameObject().worldRotationZ(); }

  MemoryStore store_;
  TemplateLibrary library_;
  World world_;
  PlayState* game_ = nullptr;
};

class EveryCharacterTest : public CharacterTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCharacterTest, TemplateLoadsSilentlyWithItsPartsWired) {
  const int id = GetParam();
  const std::string n = "char_" + std::to_string(id);
  LogCapture log;
  PlayerCharController* c = Load(id, id);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(log.lines(), 0) << log.text();
  EXPECT_EQ(PlayerCharController::instance.get(), c);
  ASSERT_TRUE(c->SprChar && c->SprLight && c->SprShadow && c->Par);
  EXPECT_EQ(c->SprChar->gameObject().name(), "SprChar");
  EXPECT_EQ(c->SprChar->picture, n);
  EXPECT_EQ(c->SprLight->picture, n + "_light");
  EXPECT_EQ(c->SprShadow->picture, n + "_shadow");
  EXPECT_GT(c->Par->rate, 0);  // a stream while running, not a one-off burst
  EXPECT_FALSE(c->Par->isPlaying());
  // Sits on the ball, drawn above the track (pieces at z -1..1, labels at -2).
  EXPECT_EQ(c->gameObject().position().x, 0);
  EXPECT_EQ(c->gameObject().position().y, 0);
  EXPECT_LT(c->SprShadow->gameObject().position().z, -2);
  EXPECT_LT(c->Par->gameObject().position().z - 0.5f, -2);

  auto* charAnim = c->SprChar->gameObject().GetComponent<SpriteAnimator>();
  auto* shadowAnim = c->SprShadow->gameObject().GetComponent<SpriteAnimator>();
  if (id == PlayerCharController::kAnimatedCharacter) {
    ASSERT_TRUE(charAnim && shadowAnim);
    EXPECT_EQ(c->animChar.get(), charAnim);
    EXPECT_EQ(c->animShadow.get(), shadowAnim);
    EXPECT_EQ(charAnim->clips.at(0),
              "run:char_16_f0,char_16_f1,char_16_f2,char_16_f3,char_16_f4,char_16_f5,"
              "char_16_f6,char_16_f7");
    EXPECT_EQ(shadowAnim->clips.at(0).substr(0, 23), "run:char_16_shadow_f0,c");
  } else {
    EXPECT_EQ(charAnim, nullptr);
    EXPECT_EQ(shadowAnim, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Characters, EveryCharacterTest, ::testing::Range(1, 17));

TEST_F(CharacterTest, SpinsOnlyWhileRunningWithTheMinus360FrameBeforeTheReset) {
  PlayerCharController* c = Load(3, 3);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 10; ++i) world_.Step(kDt);  // waiting for the first tap
  EXPECT_EQ(Spin(c), 0);
  EXPECT_FALSE(c->Par->isPlaying());

  game_->isRunNow = true;
  for (int frame = 1; frame <= 36; ++frame) {
    world_.Step(kDt);
    EXPECT_EQ(c->angle, -10.0f * frame);
    EXPECT_FLOAT_EQ(Spin(c), -10.0f * frame);
  }
  EXPECT_TRUE(c->Par->isPlaying());
  world_.Step(kDt);
  EXPECT_EQ(c->angle, 0);
  world_.Step(kDt);
  EXPECT_EQ(c->angle, -10);

  game_->isRunNow = false;  // death or victory: the spin stops where it is
  for (int i = 0; i < 5; ++i) world_.Step(kDt);
  EXPECT_EQ(c->angle, -10);
}

TEST_F(CharacterTest, AnimatedCharacterNeverSpinsAndItsAnimatorsFollowTheJumps) {
  PlayerCharController* c = Load(16, 16);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->isCharAnim);
  ASSERT_TRUE(c->animChar && c->animShadow);
  EXPECT_FALSE(c->animChar->isPlaying());
  EXPECT_FALSE(c->animShadow->isPlaying());

  // The ball turns the folder it carries the character in; the picture only turns with it.
  c->gameObject().parent()->SetEulerAngles({0, 0, 45});
  game_->isRunNow = true;
  world_.Step(kDt);
  EXPECT_TRUE(c->animChar->isPlaying());
  EXPECT_TRUE(c->animShadow->isPlaying());
  EXPECT_TRUE(c->Par->isPlaying());
  for (int i = 0; i < 40; ++i) world_.Step(kDt);
  EXPECT_EQ(c->angle, 0);
  EXPECT_FLOAT_EQ(Spin(c), 45);
  EXPECT_EQ(c->SprChar->picture.rfind("char_16_f", 0), 0u) << c->SprChar->picture;

  c->StopAnim(false);  // a jump takes off
  EXPECT_FALSE(c->animChar->isPlaying());
  EXPECT_FALSE(c->animShadow->isPlaying());
  EXPECT_FALSE(c->Par->isPlaying());
  c->StopAnim(true);  // and lands
  EXPECT_TRUE(c->animChar->isPlaying());
  EXPECT_TRUE(c->animShadow->isPlaying());
  EXPECT_TRUE(c->Par->isPlaying());
}

TEST_F(CharacterTest, RandomChoiceDrawingTheAnimatedCharacterSpinsWithoutAnimators) {
  PlayerCharController* c = Load(0, 16);  // stored 0: the random pick loaded 16
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->isCharAnim);
  EXPECT_FALSE(c->animChar);
  EXPECT_FALSE(c->animShadow);
  game_->isRunNow = true;
  for (int i = 0; i < 3; ++i) world_.Step(kDt);
  EXPECT_EQ(c->angle, -30);
  EXPECT_FLOAT_EQ(Spin(c), -30);
  EXPECT_FALSE(c->SprChar->gameObject().GetComponent<SpriteAnimator>()->isPlaying());
  c->StopAnim(false);
  EXPECT_FALSE(c->Par->isPlaying());
  c->StopAnim(true);
  EXPECT_TRUE(c->Par->isPlaying());
  EXPECT_FALSE(c->SprChar->gameObject().GetComponent<SpriteAnimator>()->isPlaying());
}

TEST_F(CharacterTest, ScaleAndRotationStepsReachTheirSprites) {
  PlayerCharController* c = Load(1, 1);
  ASSERT_NE(c, nullptr);
  c->ScaleSprChar(1.3f);
  EXPECT_EQ(c->SprChar->spriteScale, (Vec3{1.3f, 1.3f, 1.3f}));
  EXPECT_EQ(c->SprLight->spriteScale, (Vec3{1.3f, 1.3f, 1.3f}));
  EXPECT_EQ(c->SprShadow->spriteScale, (Vec3{1, 1, 1}));
  c->ScaleSprShadow(0.4f);
  EXPECT_EQ(c->SprShadow->spriteScale, (Vec3{0.4f, 0.4f, 0.4f}));
  EXPECT_EQ(c->SprChar->spriteScale, (Vec3{1.3f, 1.3f, 1.3f}));
  // World rotation, whatever the folder's heading.
  c->gameObject().parent()->SetEulerAngles({0, 0, 90});
  c->RosSprChar(-20);
  EXPECT_FLOAT_EQ(Spin(c), -20);
}

}  // namespace
}  // namespace zb
