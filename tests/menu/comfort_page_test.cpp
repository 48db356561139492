// The settings panel's comfort page: opened from the panel, each switch tapped where a player
// taps it shows and stores its choice at once and keeps it over a restart; reduced motion
// never set follows the system's wish; Escape closes the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/comfort.h"
#include "menu/menu_game_manager.h"
#include "menu/setting.h"
#include "menu_fixture.h"
#include "platform/game_object.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {
namespace {

class ComfortPageTest : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    OpenThePage();
  }
  // The menu opened, the settings panel shown and its Comfort entry tapped.
  void OpenThePage() {
    Boot();
    OpenMenu();
    Step(80);
    MENUGAMEMANAGER::ins->ButtonSettingShow();
    Step();
    GameObject* entry = MENUGAMEMANAGER::ins->SETTING->FindChild("Comfort");
    ASSERT_NE(entry, nullptr);
    TapOn(*entry);
    ASSERT_TRUE(Find("COMFORT").activeSelf());
  }
  void TapOn(const GameObject& button) { Tap(button.position().x, button.position().y); }
  GameObject& Row(const char* name) { return *Find("COMFORT").FindChild(name); }
  std::string Shown(const char* row) {
    return Row(row).FindChild("State")->GetComponent<TextMesh>()->text;
  }
};

TEST_F(ComfortPageTest, ReducedMotionIsStoredAtOnceAndKeptOverARestart) {
  EXPECT_EQ(Shown("ReducedMotion"), "Off");
  Heard();
  TapOn(*Row("ReducedMotion").FindChild("Switch"));
  EXPECT_EQ(Heard(), std::vector<std::string>{"click"});
  EXPECT_EQ(Shown("ReducedMotion"), "On");
  EXPECT_EQ(Stored(Comfort::KeyReducedMotion), 1);
  EXPECT_EQ(Row("ReducedMotion").FindChild("Switch")->GetComponent<Sprite>()->color,
            kSwitchOnColor);

  StartAgain();
  OpenThePage();
  EXPECT_EQ(Shown("ReducedMotion"), "On");
  TapOn(*Row("ReducedMotion").FindChild("Switch"));
  EXPECT_EQ(Shown("ReducedMotion"), "Off");
  EXPECT_EQ(Stored(Comfort::KeyReducedMotion), 2) << "set off: the system's wish no longer counts";
}

TEST_F(ComfortPageTest, EachOnOffSwitchStoresOneWhenOnAndZeroWhenOff) {
  const struct {
    const char* row;
    const std::string& key;
  } rows[] = {{"LowFlash", Comfort::KeyLowFlash}, {"SteadyLine", Comfort::KeySteadyLine}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(Shown(r.row), "Off");
    TapOn(*Row(r.row).FindChild("Switch"));
    EXPECT_EQ(Shown(r.row), "On");
    EXPECT_EQ(Stored(r.key), 1);
    TapOn(*Row(r.row).FindChild("Switch"));
    EXPECT_EQ(Shown(r.row), "Off");
    EXPECT_EQ(Stored(r.key), 0);
  }
}

TEST_F(ComfortPageTest, TheColoursRowStepsThroughEveryPaletteStoringEachAndComesBackToTheFirst) {
  GameObject& choice = *Row("Palette").FindChild("Choice");
  auto shown = [&] { return choice.FindChild("State")->GetComponent<TextMesh>()->text; };
  EXPECT_EQ(shown(), "Standard");
  const char* titles[] = {"Deuteranopia", "Protanopia", "Tritanopia", "High contrast", "Standard"};
  for (int i = 0; i < 5; ++i) {
    Heard();
    TapOn(choice);
    EXPECT_EQ(Heard(), std::vector<std::string>{"click"});
    EXPECT_EQ(shown(), titles[i]);
    EXPECT_EQ(Stored(Comfort::KeyPalette), (i + 1) % kPaletteCount);
  }
  TapOn(choice);
  StartAgain();
  OpenThePage();
  EXPECT_EQ(Row("Palette").FindChild("Choice/State")->GetComponent<TextMesh>()->text,
            "Deuteranopia");
  EXPECT_EQ(Comfort::PaletteFor(*world_), Palette::Deuteranopia);
  // A value no palette has (a damaged store) reads as the standard palette.
  Store(Comfort::KeyPalette, 99);
  EXPECT_EQ(Comfort::PaletteFor(*world_), Palette::Standard);
}

// The keys page: a slot tapped says "press a key", takes the next key or button (which does
// nothing else, Escape too), stores and shows it and binds the input; a key another slot
// uses is refused with a line naming both; DEFAULT KEYS puts every slot back; a restart keeps
// the keys.
TEST_F(ComfortPageTest, TheKeysPageTakesThePressedKeyForItsSlotAndRefusesOneInUse) {
  TapOn(*Row("Keys").FindChild("Choose"));
  // Found anew each time: a restart makes the scene again.
  auto page = [&]() -> GameObject& { return Find("KEYS"); };
  ASSERT_TRUE(page().activeSelf());
  auto slot = [&](int i) -> GameObject& {
    return *page().FindChild("Slot" + std::to_string(i))->FindChild("Choice");
  };
  auto shown = [&](int i) { return slot(i).FindChild("State")->GetComponent<TextMesh>()->text; };
  auto note = [&] { return page().FindChild("Note")->GetComponent<TextMesh>()->text; };
  auto press = [&](RawCode code) {
    ScriptedInput::Event e{world_->time().frameCount + 1, {}, ScriptedInput::Action::Code};
    e.code = code;
    script_.Add(e);
    Step(2);
  };
  EXPECT_EQ(shown(0), "SPACE / PAD A");
  EXPECT_EQ(shown(1), "NONE");
  EXPECT_EQ(shown(2), "ESCAPE / PAD START");

  TapOn(slot(1));
  EXPECT_EQ(shown(1), "press a key");
  press(27);  // Escape: taken as the key, the page stays open
  EXPECT_TRUE(page().activeSelf());
  EXPECT_EQ(shown(1), "NONE") << "Escape pauses already";
  EXPECT_EQ(note(), "ESCAPE is taken: Pause");
  EXPECT_EQ(Stored(Comfort::kKeySlots[1].storedKey), 0);

  TapOn(slot(1));
  press('j');
  EXPECT_EQ(shown(1), "J");
  EXPECT_EQ(Stored(Comfort::kKeySlots[1].storedKey), 'j');
  const std::vector<RawCode>* tap = world_->input().BindingOf(Key::Space);
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(*tap, (std::vector<RawCode>{' ', GamepadButtonCode(0), 'j'})) << "both tap";

  TapOn(slot(4));
  press(GamepadButtonCode(3));  // the pad's Y restarts
  EXPECT_EQ(shown(4), "PAD Y");
  StartAgain();
  OpenThePage();
  TapOn(*Row("Keys").FindChild("Choose"));
  EXPECT_EQ(shown(1), "J");
  EXPECT_EQ(shown(4), "PAD Y");
  ASSERT_NE(world_->input().BindingOf(Key::R), nullptr) << "bound again when the game starts";

  TapOn(*page().FindChild("Default"));
  EXPECT_EQ(shown(1), "NONE");
  EXPECT_EQ(shown(4), "R");
  EXPECT_EQ(world_->input().BindingOf(Key::R), nullptr);
  PressKey(Key::Escape);
  EXPECT_FALSE(page().activeSelf()) << "Escape closes the page when it is not listening";
  EXPECT_TRUE(Find("COMFORT").activeSelf());
}

TEST_F(ComfortPageTest, ReducedMotionNeverSetFollowsTheSystemUntilThePlayerSetsIt) {
  RunParameters run;
  run.systemPrefersReducedMotion = true;
  world_->SetRun(run);
  TapOn(*Find("COMFORT").FindChild("Chrome/Close"));
  TapOn(*MENUGAMEMANAGER::ins->SETTING->FindChild("Comfort"));
  EXPECT_EQ(Shown("ReducedMotion"), "On") << "as the system wishes";
  EXPECT_TRUE(Comfort::ReducedMotion(*world_));
  TapOn(*Row("ReducedMotion").FindChild("Switch"));
  EXPECT_EQ(Shown("ReducedMotion"), "Off");
  EXPECT_FALSE(Comfort::ReducedMotion(*world_)) << "the player's choice wins over the system's";
}

TEST_F(ComfortPageTest, EscapeAndTheCloseButtonCloseThePageBackOntoTheSettings) {
  PressKey(Key::Escape);
  EXPECT_FALSE(Find("COMFORT").activeSelf());
  EXPECT_TRUE(MENUGAMEMANAGER::ins->SETTING->activeSelf());
  TapOn(*MENUGAMEMANAGER::ins->SETTING->FindChild("Comfort"));
  TapOn(*Find("COMFORT").FindChild("Chrome/Close"));
  EXPECT_FALSE(Find("COMFORT").activeSelf());
  EXPECT_TRUE(MENUGAMEMANAGER::ins->SETTING->activeSelf());
}

}  // namespace
}  // namespace zb
