// The background switch: the cycle of pictures, the exact fade steps of one change, and a
// request made during a change being lost.
#include "play/bg_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr double kDt = 1.0 / 60;

// What the switch asks of the renderer: "+N" a picture made ahead (at the back sprite's
// size), "-N" one let go.
class PictureRequests : public FrameSystem {
 public:
  void WarmUpPicture(World&, const Component&, const std::string& picture) override {
    asked.push_back("+" + picture);
  }
  void ReleasePicture(World&, const std::string& picture) override {
    asked.push_back("-" + picture);
  }
  std::vector<std::string> asked;
};

class BgConvertTest : public ::testing::Test {
 protected:
  BgConvertTest() {
    world_.AddSystem(&pictures_);
    GameObject* back = world_.CreateObject("BgBack");
    back_ = back->AddComponent<Sprite>();
    back_->picture = "1";
    GameObject* front = world_.CreateObject("Bg");
    front_ = front->AddComponent<Sprite>();
    front_->picture = "1";
    bg_ = front->AddComponent<BgConvert>();
    bg_->sprBack = back_;
    game_ = world_.CreateObject("Game")->AddComponent<PlayState>();
    bg_->state = game_;
    world_.Step(kDt);
  }

  // Requests a change and steps until it has ended; returns the frames it took, counting
  // the frame of the request.
  int ChangeFully() {
    game_->isConvertBG = true;
    int frames = 0;
    do {
      world_.Step(kDt);
      ++frames;
    } while (bg_->isRunConvert && frames < 200);
    return frames;
  }

  ~BgConvertTest() override { world_.RemoveSystem(&pictures_); }

  PictureRequests pictures_;
  World world_;
  Sprite* back_ = nullptr;
  Sprite* front_ = nullptr;
  BgConvert* bg_ = nullptr;
  PlayState* game_ = nullptr;
};

TEST_F(BgConvertTest, PicturesComeInTheOrderTwoToSixThenOne) {
  EXPECT_EQ(bg_->spr.get(), front_);
  EXPECT_EQ(bg_->idSpr, 1);
  EXPECT_EQ(bg_->max, 6);
  std::vector<std::string> shown;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(ChangeFully(), 41);
    EXPECT_EQ(back_->picture, front_->picture);
    shown.push_back(front_->picture);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "3", "4", "5", "6", "1", "2"}));
}

// Only the picture shown and the next are held, and the first: the next is made ahead when
// the scene starts and when each change ends, long before the change that shows it, and the
// picture a change leaves is let go once it no longer shows, but for the first picture, which
// a retry shows in its very first frame.
TEST_F(BgConvertTest, EachPictureIsMadeAheadOnceItIsNextAndLetGoOnceLeft) {
  EXPECT_EQ(pictures_.asked, (std::vector<std::string>{"+2"})) << "at the scene's start";
  pictures_.asked.clear();
  game_->isConvertBG = true;
  for (int frame = 0; frame < 40; ++frame) world_.Step(kDt);
  EXPECT_TRUE(pictures_.asked.empty()) << "nothing goes while both pictures show";
  world_.Step(kDt);
  EXPECT_EQ(pictures_.asked, (std::vector<std::string>{"+3"}));
  for (int change = 0; change < 5; ++change) ChangeFully();
  EXPECT_EQ(front_->picture, "1");
  EXPECT_EQ(pictures_.asked, (std::vector<std::string>{"+3", "-2", "+4", "-3", "+5", "-4", "+6",
                                                       "-5", "+1", "-6", "+2"}));
}

TEST_F(BgConvertTest, OneChangeSetsTheBackFirstFadesOutSwapsAndFadesIn) {
  game_->isConvertBG = true;
  world_.Step(kDt);  // the request is seen: back sprite first, front untouched
  EXPECT_TRUE(bg_->isRunConvert);
  EXPECT_EQ(back_->picture, "2");
  EXPECT_EQ(front_->picture, "1");
  EXPECT_EQ(front_->color.a, 1.0f);

  float a = 1;
  for (int step = 1; step <= 20; ++step) {
    world_.Step(kDt);
    a -= 0.05f;
    EXPECT_EQ(front_->color, (Color{1, 1, 1, a})) << "fade-out step " << step;
    EXPECT_EQ(front_->picture, step < 20 ? "1" : "2") << "fade-out step " << step;
  }
  EXPECT_NEAR(front_->color.a, 0, 1e-5);
  for (int step = 1; step <= 20; ++step) {
    world_.Step(kDt);
    a += 0.05f;
    EXPECT_EQ(front_->color, (Color{1, 1, 1, a})) << "fade-in step " << step;
    EXPECT_EQ(bg_->isRunConvert, step < 20) << "fade-in step " << step;
  }
  EXPECT_FALSE(game_->isConvertBG);
  EXPECT_NEAR(front_->color.a, 1, 1e-5);
}

TEST_F(BgConvertTest, ARequestDuringAChangeIsLost) {
  game_->isConvertBG = true;
  world_.Step(kDt);
  // Requests on the following frames, up to the change's last frame, fold into it.
  for (int frame = 1; frame < 41; ++frame) {
    game_->isConvertBG = true;
    world_.Step(kDt);
  }
  EXPECT_FALSE(bg_->isRunConvert);
  EXPECT_FALSE(game_->isConvertBG);
  for (int i = 0; i < 60; ++i) world_.Step(kDt);
  EXPECT_EQ(bg_->idSpr, 2);
  EXPECT_EQ(front_->picture, "2");
  // The next request after the change starts a new one.
  EXPECT_EQ(ChangeFully(), 41);
  EXPECT_EQ(front_->picture, "3");
}

TEST(BgConvertWiringTest, ASwitchOffTheFrontSpriteOrWithoutABackSaysSoOnce) {
  World world;
  LogCapture log;
  PlayState* game = world.CreateObject("Game")->AddComponent<PlayState>();
  world.CreateObject("Background")->AddComponent<BgConvert>()->state = game;
  world.Step(kDt);
  EXPECT_EQ(log.lines(), 2) << log.text();
  EXPECT_TRUE(log.Contains("'Background': no sprite on its object")) << log.text();
  EXPECT_TRUE(log.Contains("no back sprite wired")) << log.text();
  game->isConvertBG = true;
  for (int i = 0; i < 45; ++i) world.Step(kDt);  // a change runs harmlessly on nothing
  EXPECT_FALSE(game->isConvertBG);
  EXPECT_EQ(log.lines(), 2) << log.text();
}

}  // namespace
}  // namespace zb
