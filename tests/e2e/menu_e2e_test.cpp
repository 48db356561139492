// The menu played headless on the game's own host: the real scenes, the real store on disk,
// taps and keys through the input the player uses, and a restart that keeps all progress
// but the sound switches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "menu/shop_char.h"
#include "menu_session.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

class MenuE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zb-menu-e2e-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Header buttons, a card and the panels' buttons at their places on the screen.
constexpr float kHeaderY = 580;
constexpr float kShopX = -60, kMissionsX = 126, kGiftsX = 219, kSettingsX = 312;

// In the settings panel, sound effects and music switched off (the panel stays open).
void SwitchSoundsOff(Session& s) {
  SCOPED_TRACE("switching the sounds off");
  s.Tap(kSettingsX, kHeaderY);
  s.Tap(110, 260);  // sound effects off
  s.Tap(110, 140);  // music off
  EXPECT_FALSE(AUDIOMANAGER::isOnAudio);
  EXPECT_FALSE(MUSICMANAGER::isOnMusic);
}

// A player's first session: level 1 won from the menu, back home to its stars, then every
// panel; a restart keeps everything but the sound switches.
TEST_F(MenuE2ETest, AFirstSessionFromTheMenuThroughAWonGameAndEveryPanelToARestart) {
  {
    Session s(dir_ / "data", "fill");
    ASSERT_TRUE(s.OpenMenu());
    s.Tap(0, 100);  // level 1, unlocked on a first run
    ASSERT_TRUE(s.RunUntil([&] { return s.world().activeScene() == kGameplayScene; }, 60));
    ASSERT_TRUE(s.RunUntil([&] { return s.EndScreenShown(); }, 60 * 120))
        << "the bot wins level 1 and the end screen opens";
    const int stars = DATAMANAGER::getData(DATAMANAGER::KeyStarLevel + "1");
    const int perfect = DATAMANAGER::getData(DATAMANAGER::KeyPerfect + "1");
    EXPECT_EQ(stars, 3);
    EXPECT_GT(perfect, 0);
    s.Frames(30);
    s.TapObject("ButtonHome");
    ASSERT_TRUE(s.OpenMenu());
    EXPECT_EQ(s.Card(1).BG_Star->pictureName(), "stage_star_3");
    EXPECT_EQ(s.Card(1).PERFECTPERCENT->text, std::to_string(perfect) + "% PERFECT");

    DATAMANAGER::setData(DATAMANAGER::KeyDiamond, 1000);  // the fixture's diamonds
    MENUGAMEMANAGER::ins->UpdateDiamond();
    s.Press(Key::Down);
    s.Tap(0, 100);  // buys level 2 (100)
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyLockLevel + "2"), 1);
    s.Tap(kShopX, kHeaderY);
    s.Tap(75, 320);  // character 2 (100), selected
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyCharSelected), 2);
    s.Press(Key::Escape);
    s.Tap(kMissionsX, kHeaderY);
    s.Tap(200, 290);  // mission 1 (+50), once
    s.Tap(200, 290);
    s.Press(Key::Escape);
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyDiamond), 850);

    // The diamond gift: a rewarded video watched to its end pays 30, three times over.
    s.Tap(kGiftsX, kHeaderY);
    for (int video = 1; video <= 3; ++video) {
      SCOPED_TRACE("video " + std::to_string(video));
      ASSERT_TRUE(s.WaitForVideo());
      s.Tap(190, 240);
      ASSERT_TRUE(s.RunUntil(
          [&] { return DATAMANAGER::getData(DATAMANAGER::KeyDiamond) == 850 + 30 * video; },
          60 * 30));
      ASSERT_TRUE(s.NoAdShowing());
      s.Frames(5);
      EXPECT_EQ(MENUGAMEMANAGER::ins->txtDiamondMenu->text, std::to_string(850 + 30 * video));
    }
    s.Press(Key::Escape);

    SwitchSoundsOff(s);
  }

  Session again(dir_ / "data", "fill");
  ASSERT_TRUE(again.OpenMenu());
  EXPECT_TRUE(AUDIOMANAGER::isOnAudio) << "the switches are not kept";
  EXPECT_TRUE(MUSICMANAGER::isOnMusic);
  EXPECT_EQ(MENUGAMEMANAGER::ins->txtDiamondMenu->text, "940");
  EXPECT_EQ(again.Card(1).BG_Star->pictureName(), "stage_star_3");
  EXPECT_EQ(again.Card(2).BG_Star->pictureName(), "stage_star_0");
  EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyCharSelected), 2);
  EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyMissionClaimed + "1"), 1);
}

TEST_F(MenuE2ETest, BuysClaimsAndSwitchesThenARestartKeepsAllButTheSwitches) {
  {
    Session s(dir_ / "data", "nofill");
    ASSERT_TRUE(s.OpenMenu());
    EXPECT_EQ(s.world().activeScene(), kMenuScene);
    EXPECT_EQ(s.Card(2).BG_Star->pictureName(), "bg_level_star_lock");
    DATAMANAGER::setData(DATAMANAGER::KeyDiamond, 1000);  // the fixture's diamonds

    s.Press(Key::Down);  // level 2 to the middle
    EXPECT_NEAR(s.Card(2).BG_Star->gameObject().position().y, 100, 0.5f);
    s.Tap(0, 100);  // buys it (100); it does not start
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyLockLevel + "2"), 1);
    EXPECT_EQ(s.Card(2).BG_Star->pictureName(), "stage_star_0");
    EXPECT_EQ(s.world().activeScene(), kMenuScene);

    s.Tap(kShopX, kHeaderY);
    s.Tap(75, 320);  // character 2: bought (100) and selected
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyLockChar + "2"), 1);
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyCharSelected), 2);
    s.Press(Key::Escape);
    EXPECT_FALSE(MENUGAMEMANAGER::ins->SHOPCHAR->activeSelf());

    s.Tap(kMissionsX, kHeaderY);
    s.Tap(200, 290);  // mission 1: +50
    s.Tap(200, 290);  // once only
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyMissionClaimed + "1"), 1);
    s.Press(Key::Escape);

    SwitchSoundsOff(s);
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyDiamond), 1000 - 100 - 100 + 50);
    EXPECT_EQ(MENUGAMEMANAGER::ins->txtDiamondMenu->text, "850");
  }

  Session again(dir_ / "data", "nofill");  // a restart
  ASSERT_TRUE(again.OpenMenu());
  EXPECT_TRUE(AUDIOMANAGER::isOnAudio) << "the switches are not kept";
  EXPECT_TRUE(MUSICMANAGER::isOnMusic);
  EXPECT_EQ(MENUGAMEMANAGER::ins->txtDiamondMenu->text, "850");
  EXPECT_EQ(again.Card(2).BG_Star->pictureName(), "stage_star_0");
  EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyMissionClaimed + "1"), 1);
  again.Tap(kShopX, kHeaderY);
  again.Frames(1);
  GameObject& shop = *MENUGAMEMANAGER::ins->SHOPCHAR;
  EXPECT_TRUE(shop.GetChild(2)->GetComponent<InfoCharShop>()->unlocked());
  EXPECT_FLOAT_EQ(shop.GetComponent<SHOPCHAR>()->FrameSelected->position().x,
                  shop.GetChild(2)->position().x)
      << "the frame on the kept selection";
}

}  // namespace
}  // namespace zb
