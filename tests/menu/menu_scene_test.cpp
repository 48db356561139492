// The menu scene: the list it builds, the scroll to the last song, the opening fade and
// slide, the how-to-play fade into the play scene, the header's buttons and the keys.
#include "menu/menu_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ads/ads_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/get_data_on_game.h"
#include "data/scene_names.h"
#include "menu/info_level.h"
#include "menu/menu_game_manager.h"
#include "menu_fixture.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/text_mesh.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace zb {
namespace {

// Unlike the panel tests, this fixture opens nothing in SetUp. Each test calls Boot and OpenMenu
// itself, which lets it change the catalogue or the store first, or watch the opening routine from
// its first frame.
class MenuSceneTest : public MenuFixture {
 protected:
  GameObject& Content() { return Find(kMenuContentObject); }
  // Level k's card picture, the object whose world y drives the card.
  GameObject& Picture(int level) { return *Content().GetChild(level)->FindChild("BG_Star"); }
};

TEST_F(MenuSceneTest, BuildsOneCardPerLevelAlternatingTemplatesAfterTheFixedFirstChild) {
  Boot();
  MENUGAMEMANAGER& menu = OpenMenu();
  GameObject& content = Content();
  // Four level cards and the rate card, which the scene has even when the catalogue is empty.
  ASSERT_EQ(content.childCount(), 5);
  EXPECT_NE(content.GetChild(0)->name(), "LevelL") << "child 0 is the rate card";
  // Odd levels are made from the left template and even ones from the right, beginning with the
  // left.
  const char* expected[] = {"LevelL", "LevelR", "LevelL", "LevelR"};
  for (int level = 1; level <= 4; ++level) {
    GameObject* card = content.GetChild(level);
    EXPECT_EQ(card->name(), expected[level - 1]);
    auto* info = card->GetComponent<InfoLevel>();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->infoDataLevel, nullptr);
    EXPECT_EQ(info->infoDataLevel->id, level) << "child index = level id";
    EXPECT_TRUE(card->activeInHierarchy());
  }
  EXPECT_FALSE(menu.LevelL->activeSelf()) << "the templates stay hidden";
  // The scene's own length of 1040 + 100, then 500 for each card: 3140 for four levels.
  EXPECT_FLOAT_EQ(menu.scrollArea->contentLength, 1040 + 100 + 4 * 500.0f);
}

TEST_F(MenuSceneTest, AnEmptyCatalogueBuildsNoCardAndKeepsTheSceneLength) {
  Boot(R"({"Level": []})");
  // Set up before the menu opens, because the line is written while the list is built and
  // scrolled.
  LogCapture log;
  MENUGAMEMANAGER& menu = OpenMenu();
  EXPECT_EQ(Content().childCount(), 1);
  EXPECT_FLOAT_EQ(menu.scrollArea->contentLength, 1140);
  // A first run stores song 1 as the last one, and the empty catalogue has no card for it.
  EXPECT_NE(log.text().find("no level card for the stored last song 1"), std::string::npos);
}

// The stored last song picks the card brought to y = 100; a stored id with no card shows the
// first card, with one line.
TEST_F(MenuSceneTest, ScrollsToTheLastSongOrToTheFirstCardWhenItHasNone) {
  struct Case {
    int stored, shown;
    bool warned;
  };
  for (Case c : {Case{1, 1, false}, Case{3, 3, false}, Case{4, 4, false}, Case{9, 1, true}}) {
    SCOPED_TRACE("stored " + std::to_string(c.stored));
    // A fresh world for each case, so no scroll position is carried over. The store is kept, but
    // the key is written again below.
    StartAgain();
    Boot();
    // After Boot, so that the managers wake first, and before OpenMenu, which scrolls to the
    // stored song.
    Store(DATAMANAGER::KeySongPlaying, c.stored);
    LogCapture log;
    OpenMenu();
    // Already true after the menu's first frame: the list is placed there at once and does not
    // glide.
    EXPECT_FLOAT_EQ(Picture(c.shown).position().y, 100);
    EXPECT_EQ(log.text().find("no level card") != std::string::npos, c.warned);
  }
}

TEST_F(MenuSceneTest, OpeningFadesTheOverlayTo004AndSlidesThePanelIn45Steps) {
  Boot();
  MENUGAMEMANAGER& menu = OpenMenu();
  EXPECT_FLOAT_EQ(menu.ADSMYGAME->position().x, 475);
  std::vector<float> alphas;
  std::set<float> xs;
  for (int f = 0; f < 80; ++f) {
    const float a = menu.BGLoadMenu->color.a;
    Step();
    // Keeps only changes, so frames in which the fade waits or has ended do not count.
    if (menu.BGLoadMenu->color.a != a) alphas.push_back(menu.BGLoadMenu->color.a);
    xs.insert(menu.ADSMYGAME->position().x);
  }
  // From 0.96 down to 0.04 in steps of 0.04 makes (0.96 - 0.04) / 0.04 + 1 = 24 values. The fade's
  // first step writes the 1.0 already there and goes unseen.
  ASSERT_EQ(alphas.size(), 24u) << "the first step sets 1.0 over the scene's 1.0";
  EXPECT_FLOAT_EQ(alphas.front(), 0.96f);
  EXPECT_FLOAT_EQ(alphas.back(), 0.04f);
  EXPECT_TRUE(menu.BGLoadMenu->gameObject().activeSelf()) << "the overlay stays shown";
  // A set drops repeats, so waiting at either end adds nothing: (475 - 255) / 5 + 1 = 45
  // positions, both ends included.
  EXPECT_EQ(xs.size(), 45u) << "475, 470, ..., 255";
  EXPECT_FLOAT_EQ(*xs.begin(), 255);
  EXPECT_FLOAT_EQ(menu.ADSMYGAME->position().x, 255);
  EXPECT_FALSE(ADSMANAGER::isAdsOpenGame) << "the first menu used up its interstitial";

  Heard();
  menu.ButtonCloseMyGame();
  // No step is run after the click, so closing jumps back to the start position without a slide.
  EXPECT_FLOAT_EQ(menu.ADSMYGAME->position().x, 475) << "closed at once";
  EXPECT_EQ(Heard(), std::vector<std::string>{"click"});
}

TEST_F(MenuSceneTest, StartingALevelFadesHowToPlayInSixStepsThenLoadsThePlayScene) {
  Boot();
  MENUGAMEMANAGER& menu = OpenMenu();
  Heard();
  Content().GetChild(1)->GetComponent<InfoLevel>()->LevelClick();
  EXPECT_EQ(Heard(), std::vector<std::string>{"play"});
  // Compares addresses: the game manager points at the catalogue's own entry, not at a copy of it.
  EXPECT_EQ(GAMEMANAGER::infoDataLevel, &GetDataOnGame::listLevels[0]);
  EXPECT_EQ(Stored(DATAMANAGER::KeySongPlaying), 1);
  std::vector<float> alphas;
  // The limit of 10 ends the loop if the scene never changes.
  while (world_->activeScene() == kMenuScene && alphas.size() < 10) {
    Step();
    // The step that changes the scene destroys the menu, and `menu` then refers to nothing. `ins`
    // is empty by that time, so the picture is read only while the menu lives.
    if (MENUGAMEMANAGER::ins) alphas.push_back(menu.BGLoadHowToPlay->color.a);
  }
  EXPECT_EQ(alphas, (std::vector<float>{0, 0.2f, 0.4f, 0.6f, 0.8f}))
      << "the sixth step (1.0) shares its frame with the scene change";
  ASSERT_FALSE(world_->sceneRequests().empty());
  EXPECT_EQ(world_->sceneRequests().back().name, kGameplaySceneFromMenu);
  EXPECT_EQ(world_->activeScene(), kGameplayScene);
}

// The header's buttons are bound to the panels they open, and Escape closes the topmost
// one with its click, one at a time.
TEST_F(MenuSceneTest, HeaderButtonsOpenPanelsAndEscapeClosesTheTopmostFirst) {
  Boot();
  MENUGAMEMANAGER& menu = OpenMenu();
  Step(80);  // the opening routine is over
  struct Case {
    float x;
    Ref<GameObject> panel;
  };
  // The five buttons stand 93 apart in one row, from -60 to 312. Each panel is closed again before
  // the next tap, so no open panel covers the header.
  for (Case c : {Case{-60, menu.SHOPCHAR}, Case{33, menu.SHOPMAP}, Case{126, menu.MISSIONS},
                 Case{219, menu.REWARDS}, Case{312, menu.SETTING}}) {
    SCOPED_TRACE(c.panel->name());
    Heard();
    Tap(c.x, 580);
    EXPECT_TRUE(c.panel->activeSelf());
    EXPECT_EQ(Heard(), std::vector<std::string>{"click"});
    PressKey(Key::Escape);
    EXPECT_FALSE(c.panel->activeSelf());
    EXPECT_EQ(Heard(), std::vector<std::string>{"click"});
  }
  // Three layers are open at once: settings, help and the connect-failed pop-up. Each Escape may
  // close just one, from the pop-up down to the settings.
  menu.ButtonSettingShow();
  Find("HELP").SetActive(true);
  menu.setConnectFailed(true);
  PressKey(Key::Escape);
  EXPECT_FALSE(menu.CONNECTFAIL->activeSelf());
  EXPECT_TRUE(Find("HELP").activeSelf());
  PressKey(Key::Escape);
  EXPECT_FALSE(Find("HELP").activeSelf());
  EXPECT_TRUE(menu.SETTING->activeSelf());
  PressKey(Key::Escape);
  EXPECT_FALSE(menu.SETTING->activeSelf());
  // Drops the clicks of the closings above, so that the last Escape is judged alone.
  Heard();
  PressKey(Key::Escape);
  EXPECT_TRUE(Heard().empty()) << "nothing open: Escape does nothing";
}

TEST_F(MenuSceneTest, UpAndDownStepOneCardWithinTheList) {
  Boot();
  OpenMenu();
  Step(80);
  // Finds the child resting at y = 100, the place the menu scrolls a card to, within half a unit.
  // -1 means that no card rests there.
  auto shownLevel = [&] {
    for (int k = 0; k <= 4; ++k)
      if (std::abs(Content().GetChild(k)->position().y - 100) < 0.5f) return k;
    return -1;
  };
  EXPECT_EQ(shownLevel(), 1);
  // The second Down at level 4 stays at 4: the list stops at its last card and does not wrap.
  const std::pair<Key, int> steps[] = {
      {Key::Down, 2}, {Key::Down, 3}, {Key::Down, 4}, {Key::Down, 4}, {Key::Up, 3}};
  for (auto [key, level] : steps) {
    PressKey(key);
    EXPECT_EQ(shownLevel(), level);
  }
  // Two steps up from level 3 reach level 1; the next one reaches child 0, the rate card, which is
  // part of the list too.
  PressKey(Key::Up);
  PressKey(Key::Up);
  EXPECT_EQ(shownLevel(), 1);
  PressKey(Key::Up);
  EXPECT_EQ(shownLevel(), 0);
  PressKey(Key::Up);
  EXPECT_NEAR(Content().localPosition().y, 0, 0.5f) << "the top: the rate card in the middle";
  MENUGAMEMANAGER::ins->ButtonSettingShow();
  const float y = Content().localPosition().y;
  PressKey(Key::Down);
  // Exact equality, since a key that is ignored must not move the list at all.
  EXPECT_EQ(Content().localPosition().y, y) << "a panel covers the list";
}

// Enter or Space taps the card the arrows brought to the middle, as a tap on it would: the
// free level starts, the priced one is bought or asks for diamonds, the rate card opens the
// store page; nothing happens while a panel covers the list.
TEST_F(MenuSceneTest, EnterOrSpaceTapsTheChosenCard) {
  struct Case {
    Key key;
    int diamonds;
    int downs;          // presses of Down from level 1
    const char* heard;  // the sound of the tap
    int startedLevel;   // the level started, or 0
    bool boughtLevel2;
    bool addGemsShown;
    bool rateLinkOpened;
  };
  const Case cases[] = {
      {Key::Enter, 0, 0, "play", 1, false, false, false},
      {Key::Space, 0, 0, "play", 1, false, false, false},
      {Key::Enter, 0, 1, "click", 0, false, true, false},
      {Key::Enter, 0, -1, "click", 0, false, false, true},
      {Key::Space, 250, 1, "buy", 0, true, false, false},  // last: the store is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key == Key::Enter ? "Enter" : "Space") + " after " +
                 std::to_string(c.downs) + " downs");
    StartAgain();
    Boot();
    Store(DATAMANAGER::KeyDiamond, c.diamonds);
    MENUGAMEMANAGER& menu = OpenMenu();
    Step(80);
    for (int i = 0; i < std::abs(c.downs); ++i) PressKey(c.downs > 0 ? Key::Down : Key::Up);
    Heard();
    const size_t links = links_.Opened().size();
    PressKey(c.key);
    EXPECT_EQ(Heard(), std::vector<std::string>{c.heard});
    EXPECT_EQ(Stored(DATAMANAGER::KeyLockLevel + std::to_string(2)) != 0, c.boughtLevel2);
    EXPECT_EQ(menu.ADDGEM->activeSelf(), c.addGemsShown);
    EXPECT_EQ(links_.Opened().size(), links + (c.rateLinkOpened ? 1 : 0));
    if (c.startedLevel == 0) {
      EXPECT_EQ(GAMEMANAGER::infoDataLevel, nullptr);
      continue;
    }
    ASSERT_NE(GAMEMANAGER::infoDataLevel, nullptr);
    EXPECT_EQ(GAMEMANAGER::infoDataLevel->id, c.startedLevel);
    for (int i = 0; i < 10 && world_->activeScene() == kMenuScene; ++i) Step();
    EXPECT_EQ(world_->activeScene(), kGameplayScene);
  }
  // A panel over the list takes the key from the cards.
  StartAgain();
  Boot();
  MENUGAMEMANAGER& menu = OpenMenu();
  Step(80);
  menu.ButtonSettingShow();
  Heard();
  PressKey(Key::Enter);
  PressKey(Key::Space);
  EXPECT_TRUE(Heard().empty());
  EXPECT_EQ(GAMEMANAGER::infoDataLevel, nullptr);
}

// The add-gems pop-up's video button says what it does, as the gifts panel's do.
TEST_F(MenuSceneTest, TheVideoButtonOfAddGemsCarriesItsWord) {
  for (const bool adsOff : {false, true}) {
    SCOPED_TRACE(adsOff ? "ads off" : "ads on");
    StartAgain();
    RunParameters run = world_->run();
    run.noAds = adsOff;
    world_->SetRun(run);
    Boot();
    MENUGAMEMANAGER& menu = OpenMenu();
    GameObject* label = menu.ADDGEM->FindChild("Video/Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetComponent<TextMesh>()->text, adsOff ? "ADS OFF" : "WATCH");
  }
}

TEST_F(MenuSceneTest, TheVideoButtonOfAddGemsAsksForThirtyDiamondsAndShowsConnectFailed) {
  Boot();
  MENUGAMEMANAGER& menu = OpenMenu();
  menu.setADDGEM(true);
  // Neither selector value in use, so the 1 below shows that the click set it. It is the value the
  // diamond gift uses.
  ADSMANAGER::idRewardsClick = 7;
  menu.ADDGemClick();
  EXPECT_EQ(ADSMANAGER::idRewardsClick, 1);
  EXPECT_FALSE(menu.ADDGEM->activeSelf());
  EXPECT_TRUE(menu.CONNECTFAIL->activeSelf()) << "no video is loaded: the registered pop-up";
  menu.OFFConnectFail();
  EXPECT_FALSE(menu.CONNECTFAIL->activeSelf());
}

// The header's count stays short enough for its place before the shop button.
TEST(ShortCountTest, InFullBelowAMillionThenCutToOneDecimal) {
  struct Case {
    int64_t count;
    const char* shown;
  };
  // The decimal is cut, never rounded: 1,999,999 shows 1.9M, since 2M would claim more than is
  // there. A decimal of zero is left out, as in 1M. The pairs around a million and a billion fix
  // where each unit begins.
  for (Case c : {Case{0, "0"}, Case{999'999, "999999"}, Case{1'000'000, "1M"},
                 Case{1'250'000, "1.2M"}, Case{1'999'999, "1.9M"}, Case{999'999'999, "999.9M"},
                 Case{1'000'000'000, "1B"}, Case{2'147'483'647, "2.1B"}}) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(ShortCount(c.count), c.shown);
  }
}

}  // namespace
}  // namespace zb
