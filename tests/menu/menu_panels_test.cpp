// The menu's cards and panels: the level card's look, scale, fade and purchase; the
// character shop's frame and purchases; missions and gifts; the settings switches.
#include <gtest/gtest.h>

#include "ads/ads_manager.h"
#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/get_data_on_game.h"
#include "data/scene_names.h"
#include "menu/card_button.h"
#include "menu/free_gift.h"
#include "menu/info_level.h"
#include "menu/menu_game_manager.h"
#include "menu/menu_scene.h"
#include "menu/mission.h"
#include "menu/setting.h"
#include "menu/shop_char.h"
#include "menu_fixture.h"
#include "platform/game_object.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "platform/ui.h"

namespace zb {
namespace {

using Sounds = std::vector<std::string>;

// SetUp leaves the menu open with its opening routine finished and the sound record empty, so a
// test starts from a still scene and the first Heard() returns only what the test itself caused.
// The accessors look their component up again on each call, so they follow the current scene.
class MenuPanelsTest : public MenuFixture {
 protected:
  // The game started again on the same store, its settings panel open.
  SETTING& RestartIntoTheSettings() {
    // The old world goes here, so references and menu_ taken before this call belong to a menu
    // that no longer exists. That is why the new menu is reached through MENUGAMEMANAGER::ins, and
    // why a test must go on with the returned panel.
    MenuFixture::StartAgain();
    Boot();
    OpenMenu();
    MENUGAMEMANAGER::ins->ButtonSettingShow();
    Step();
    return *MENUGAMEMANAGER::ins->SETTING->GetComponent<SETTING>();
  }
  void SetUp() override {
    MenuFixture::SetUp();
    // The order matters: the managers must be awake and the catalogue read before the scene loads,
    // because the menu builds its cards from that catalogue as it opens.
    Boot();
    menu_ = &OpenMenu();
    Step(80);  // the opening routine is over
    // Throws away the clips recorded while the menu opened.
    Heard();
  }
  // The child index equals the level id because child 0 of the list is the fixed rate card; level
  // 1 is therefore child 1, with no offset.
  InfoLevel& Card(int level) {
    return *Find(kMenuContentObject).GetChild(level)->GetComponent<InfoLevel>();
  }
  std::string Picture(InfoLevel& card) { return card.BG_Star->pictureName(); }
  // Here too the child index is the id: child 0 is the random card. The last child of the shop
  // carries no InfoCharShop, so its index must not be passed.
  InfoCharShop& CharCard(int id) {
    return *menu_->SHOPCHAR->GetChild(id)->GetComponent<InfoCharShop>();
  }
  // Mission ids start at 1 and children at 0, hence the offset: Mission(3) reads child 2.
  infoMission& Mission(int id) {
    return *Find("MISSIONS").FindChild("Content")->GetChild(id - 1)->GetComponent<infoMission>();
  }
  // Takes the position in the panel, not the gift's id; the two can differ, so tests read the id
  // from the component.
  InfoFreeGift& Gift(int index) {
    return *Find("REWARDS").FindChild("Content")->GetChild(index)->GetComponent<InfoFreeGift>();
  }
  // The word on a card's button, drawn over its picture.
  static std::string Word(const Ref<Sprite>& button) {
    // A missing label gives a text of its own, so a test that expects an empty word fails when the
    // label object itself is gone.
    GameObject* label = button->gameObject().FindChild(kButtonLabelObject);
    return label ? label->GetComponent<TextMesh>()->text : "<no label>";
  }
  // A tap on the middle of a button's object (the menu's world units are design units).
  void TapOn(const GameObject& button) { Tap(button.position().x, button.position().y); }
  // Set by SetUp; a test that builds the world again must assign it again before using it.
  MENUGAMEMANAGER* menu_ = nullptr;
};

// ---------------------------------------------------------------- level card

TEST_F(MenuPanelsTest, CardScaleAndAlphaFollowThePictureYUnclamped) {
  struct Case {
    float y, scale, alpha;
  };
  InfoLevel& card = Card(1);
  GameObject& content = Find(kMenuContentObject);
  // The scales lie on 1.3 - |y| / 640: at 300 that is 1.3 - 0.46875 = 0.83125, and at -1000 it is
  // -0.2625. The outer alphas lie on 1.5 - |y| / 400, so 300 gives 0.75 and -1000 gives -1, while
  // 0 and 200 both hold 1.3. Values above 1 and below 0 are expected as they are, since nothing
  // clamps them.
  for (Case c : {Case{0, 1.3f, 1.3f}, Case{200, 0.9875f, 1.3f}, Case{300, 0.83125f, 0.75f},
                 Case{-300, 0.83125f, 0.75f}, Case{600, 0.3625f, 0}, Case{-1000, -0.2625f, -1}}) {
    SCOPED_TRACE("y " + std::to_string(c.y));
    // Moves the list so that the card's picture sits at world y.
    Vec3 p = content.localPosition();
    // Shifts the list by the distance still missing: with the picture at 100 and a wanted y of
    // 300, the list moves up by 200. Using the difference makes each case independent of where the
    // previous one left the list.
    content.SetLocalPosition({p.x, p.y + c.y - card.BG_Star->gameObject().position().y, p.z});
    // The card takes its scale and alpha from its position during a frame, so moving the list is
    // not enough by itself.
    Step();
    EXPECT_NEAR(card.BG_Star->gameObject().localScale().x, c.scale, 1e-5);
    EXPECT_NEAR(card.BG_Star->color.a, c.alpha, 1e-5);
    // The light follows the same curve at half strength: 0.375 where the picture has 0.75.
    EXPECT_NEAR(card.light->color.a, c.alpha * 0.5f, 1e-5);
    EXPECT_NEAR(card.NAMESONG->color.a, c.alpha, 1e-5);
    EXPECT_FLOAT_EQ(card.NAMESONG->color.r, 1) << "texts keep their own colour";
  }
}

// The states come from the catalogue's types 0, 2, 1, 0 together with the first run's store.
// Levels 1 and 4 share type 0 and differ only in that level 1 is unlocked.
TEST_F(MenuPanelsTest, CardsShowTheirFourStates) {
  // 1 unlocked (never played), 2 for sale, 3 by video, 4 locked type 0.
  EXPECT_EQ(Picture(Card(1)), "stage_star_0");
  EXPECT_EQ(Card(1).PERFECTPERCENT->text, "0% PERFECT");
  EXPECT_TRUE(Card(1).ID->gameObject().activeSelf());
  EXPECT_FALSE(Card(1).PRICE->gameObject().activeSelf());
  EXPECT_EQ(Picture(Card(2)), "bg_level_star_lock");
  EXPECT_TRUE(Card(2).PRICE->gameObject().activeSelf());
  EXPECT_EQ(Card(2).PRICE->text, "100");
  EXPECT_FALSE(Card(2).ID->gameObject().activeSelf());
  EXPECT_EQ(Picture(Card(3)), "bg_level_star_ads");
  EXPECT_FALSE(Card(3).PRICE->gameObject().activeSelf());
  EXPECT_EQ(Picture(Card(4)), "bg_level_star_lock") << "type 0 keeps the template's padlock";
  EXPECT_FALSE(Card(4).ID->gameObject().activeSelf());

  Store(DATAMANAGER::KeyPerfect + "1", 87);
  Store(DATAMANAGER::KeyStarLevel + "1", 2);
  // The results are written straight to the store, so the card has to be told to read them again
  // before its picture and percentage are compared.
  Card(1).ShowInfoLevel();
  EXPECT_EQ(Picture(Card(1)), "stage_star_2");
  EXPECT_EQ(Card(1).PERFECTPERCENT->text, "87% PERFECT");
}

TEST_F(MenuPanelsTest, BuyingALevelNeedsThePriceAndDoesNotStartIt) {
  struct Case {
    int diamonds;
    bool bought;
    Sounds heard;
  };
  // Both cases use the same card and store, so the failing one must come first: 99 leaves level 2
  // locked and the diamonds untouched, then 100 buys it and leaves 0. In the other order the card
  // would already be open.
  for (Case c : {Case{99, false, {"click"}}, Case{100, true, {"buy"}}}) {
    SCOPED_TRACE(std::to_string(c.diamonds) + " diamonds");
    // This writes past the menu, so the header keeps showing its earlier count until menu code
    // refreshes it.
    Store(DATAMANAGER::KeyDiamond, c.diamonds);
    Card(2).LevelClick();
    EXPECT_EQ(Heard(), c.heard);
    EXPECT_EQ(Stored(DATAMANAGER::KeyLockLevel + "2"), c.bought ? 1 : 0);
    EXPECT_EQ(Stored(DATAMANAGER::KeyDiamond), c.bought ? 0 : c.diamonds);
    EXPECT_EQ(menu_->ADDGEM->activeSelf(), !c.bought);
    EXPECT_EQ(Picture(Card(2)), c.bought ? "stage_star_0" : "bg_level_star_lock");
    EXPECT_EQ(Card(2).Practice->activeSelf(), c.bought) << "PRACTICE at once, as the card opens";
    EXPECT_EQ(menu_->txtDiamondMenu->text, c.bought ? "0" : "0") << "updated on a purchase";
    // Hides the pop-up left by the failed attempt, so that the next case can tell that a
    // successful purchase does not show it.
    menu_->setADDGEM(false);
  }
  EXPECT_TRUE(world_->sceneRequests().empty()) << "a purchase does not start the level";
  Card(2).LevelClick();
  EXPECT_EQ(Stored(DATAMANAGER::KeySongPlaying), 2);
  // Eight frames are enough for the six-step how-to-play fade and the scene change that follows
  // it.
  Step(8);
  EXPECT_EQ(world_->activeScene(), kGameplayScene) << "the second tap starts it";
}

TEST_F(MenuPanelsTest, LockedCardsOfOtherTypesDoNothingAndVideoCardsAskTheAdManager) {
  // Level 4 is a locked level of type 0: it has no price and no video, so a tap gives neither a
  // sound nor a pop-up.
  Card(4).LevelClick();
  EXPECT_TRUE(Heard().empty());
  EXPECT_FALSE(menu_->ADDGEM->activeSelf());
  // A value that differs from the expected 0, so the check below proves that the click wrote the
  // selector.
  ADSMANAGER::idRewardsClick = 5;
  Card(3).LevelClick();
  EXPECT_EQ(ADSMANAGER::idRewardsClick, 0);
  EXPECT_EQ(ADSMANAGER::infoLevelAdsUnlock, Card(3).infoDataLevel);
  EXPECT_TRUE(menu_->CONNECTFAIL->activeSelf()) << "no video loaded";
  // The reward's refresh is the card's own.
  Store(DATAMANAGER::KeyLockLevel + "3", 1);
  // No video is loaded, so the test plays the ad manager's part: it stores the unlock and then
  // calls the refresh the card registered with its click.
  EXPECT_TRUE(ADSMANAGER::infoLevelAds.refresh());
  EXPECT_EQ(Picture(Card(3)), "stage_star_0");
  EXPECT_TRUE(world_->sceneRequests().empty());
}

// ---------------------------------------------------------------- character shop

TEST_F(MenuPanelsTest, TheShopFramePlacedOnTheStoredSelectionTurns73FramesACycle) {
  // Stored before the shop is shown, because showing it is what places the frame on the selected
  // card.
  Store(DATAMANAGER::KeyCharSelected, 3);
  menu_->ButtonShopCharShow();
  Step();
  SHOPCHAR& shop = *menu_->SHOPCHAR->GetComponent<SHOPCHAR>();
  Vec3 card = menu_->SHOPCHAR->GetChild(3)->position();
  Vec3 frame = shop.FrameSelected->position();
  EXPECT_FLOAT_EQ(frame.x, card.x);
  EXPECT_FLOAT_EQ(frame.y, card.y);
  EXPECT_FLOAT_EQ(frame.z, card.z - 10);
  // Starting from 0, 72 calls reach exactly -360, and only the next call returns to 0. Both -360
  // and 0 are therefore values of the cycle, which makes it 73 frames long and not 72.
  float angle = 0;
  for (int f = 1; f <= 73; ++f) {
    angle = NextFrameAngle(angle);
    if (f == 72) {
      EXPECT_EQ(angle, -360);
    }
  }
  EXPECT_EQ(angle, 0);
  // The running angle depends on how many frames the shop has been open, so the test compares one
  // step from wherever it stands and not a fixed value.
  const float before = shop.frameAngle();
  Step();
  EXPECT_EQ(shop.frameAngle(), NextFrameAngle(before)) << "one step a frame";
  EXPECT_EQ(shop.FrameSelected->eulerAngles().z, shop.frameAngle());
}

TEST_F(MenuPanelsTest, CharacterPurchasesAtAndBelowThePrice) {
  menu_->ButtonShopCharShow();
  Step();
  // Drops the sound of opening the shop, which would otherwise be counted with the first card's
  // click.
  Heard();
  // The price is asked from the game, so the two cases stay one below it and exactly at it if
  // prices change.
  const int price = MenuCharacterPrice(5);
  struct Case {
    int diamonds;
    bool bought;
    Sounds heard;
  };
  // Short of the price: the click and the pop-up that offers a video, as a song card does.
  for (Case c : {Case{price - 1, false, {"click"}}, Case{price, true, {"buy"}}}) {
    SCOPED_TRACE(std::to_string(c.diamonds) + " diamonds");
    Store(DATAMANAGER::KeyDiamond, c.diamonds);
    // The first case leaves the pop-up open; hiding it here lets the second case show that a
    // purchase keeps it closed.
    menu_->ADDGEM->SetActive(false);
    CharCard(5).CharClick();
    EXPECT_EQ(Heard(), c.heard);
    EXPECT_EQ(menu_->ADDGEM->activeSelf(), !c.bought);
    EXPECT_EQ(CharCard(5).unlocked(), c.bought);
    EXPECT_EQ(Stored(DATAMANAGER::KeyLockChar + "5"), c.bought ? 1 : 0);
    // A refused purchase leaves the first run's selection, character 1; a successful one also
    // selects the bought character, with no second tap.
    EXPECT_EQ(Stored(DATAMANAGER::KeyCharSelected), c.bought ? 5 : 1);
    EXPECT_EQ(Stored(DATAMANAGER::KeyDiamond), c.bought ? 0 : c.diamonds);
    EXPECT_EQ(CharCard(5).Frame->pictureName(), c.bought ? "frame_char" : "frame_char_lock");
    EXPECT_EQ(CharCard(5).Price->activeSelf(), !c.bought);
  }
  EXPECT_EQ(menu_->txtDiamondMenu->text, "0");
  // The purchase also moves the selection frame onto the new card, without closing and reopening
  // the shop.
  Vec3 frame = CharCard(5).FrameSelected->position();
  EXPECT_FLOAT_EQ(frame.x, CharCard(5).gameObject().position().x);
  // The selected card again: the click, the same id, the frame stays.
  CharCard(5).CharClick();
  EXPECT_EQ(Heard(), Sounds{"click"});
  EXPECT_EQ(Stored(DATAMANAGER::KeyCharSelected), 5);
  EXPECT_FLOAT_EQ(CharCard(5).FrameSelected->position().x, frame.x);
  // The random card selects 0.
  CharCard(0).CharClick();
  EXPECT_EQ(Stored(DATAMANAGER::KeyCharSelected), 0);
}

TEST_F(MenuPanelsTest, ShowingTheShopRefreshesEveryCardButTheLastChild) {
  GameObject& shop = *menu_->SHOPCHAR;
  ASSERT_EQ(shop.childCount(), 18);
  // The shop's last child has no card component, so a loop over the children has to stop one short
  // of childCount() or check for null.
  EXPECT_EQ(shop.GetChild(17)->GetComponent<InfoCharShop>(), nullptr);
  menu_->ButtonShopCharShow();
  Step();
  EXPECT_FALSE(CharCard(9).unlocked());
  Store(DATAMANAGER::KeyLockChar + "9", 1);  // a gift paid meanwhile
  // Shown again while already open, and checked with no frame in between: the refresh happens
  // inside the call itself.
  menu_->ButtonShopCharShow();
  EXPECT_TRUE(CharCard(9).unlocked());
  EXPECT_EQ(CharCard(9).Frame->pictureName(), "frame_char");
}

// ---------------------------------------------------------------- missions and gifts

TEST_F(MenuPanelsTest, TheFirstMissionPaysOnceOnAFirstRun) {
  menu_->ButtonMissionShow();
  EXPECT_EQ(Mission(1).sprButtonClick->pictureName(), "button_claim");
  EXPECT_EQ(Word(Mission(1).sprButtonClick), "CLAIM");
  EXPECT_EQ(Word(Mission(3).sprButtonClick), "") << "an open mission's button has no word";
  Heard();
  // The second claim must change nothing: one "buy" and a single reward are expected after both
  // calls.
  for (int claim = 0; claim < 2; ++claim) Mission(1).ClickWatchAds();
  EXPECT_EQ(Word(Mission(1).sprButtonClick), "CLAIMED");
  EXPECT_EQ(Heard(), Sounds{"buy"});
  EXPECT_EQ(Stored(DATAMANAGER::KeyDiamond), Mission(1).iRewardDiamond);
  EXPECT_EQ(menu_->txtDiamondMenu->text, std::to_string(Mission(1).iRewardDiamond));
  EXPECT_EQ(Mission(1).sprButtonClick->pictureName(), "button_claimed");
  // An open mission cannot be claimed.
  Mission(3).ClickWatchAds();
  EXPECT_TRUE(Heard().empty());
}

TEST_F(MenuPanelsTest, CountingMissionsStopAtTheirTarget) {
  menu_->ButtonMissionShow();
  infoMission& levels = Mission(3);
  // Sets the target on the live component, so the test does not depend on the number in the scene.
  levels.iTargetMission = 5;
  // Kept to compare at the end, where mission 2 must still show the same text although the panel
  // was shown again several times.
  const std::string two = Mission(2).txtMissonOn->text;
  // Levels 1..4 unlocked of a target of 5: progress 4; a fifth unlocks the claim for good.
  GetDataOnGame::getJsonDataLevel(
      TextAsset{"more", R"({"Level": [{"id": 5, "type": 0}, {"id": 6, "type": 0}]})", {}, {}});
  for (int id = 1; id <= 4; ++id) Store(DATAMANAGER::KeyLockLevel + std::to_string(id), 1);
  menu_->ButtonMissionShow();
  EXPECT_EQ(levels.txtMissonOn->text, "4");
  EXPECT_EQ(Stored(DATAMANAGER::KeyMissionLock + "3"), 0);
  // Two unlocks at once take the count from 4 to 6, so the claim must open when the target is
  // passed and not only when it is met exactly.
  Store(DATAMANAGER::KeyLockLevel + "5", 1);
  Store(DATAMANAGER::KeyLockLevel + "6", 1);
  menu_->ButtonMissionShow();
  EXPECT_EQ(Stored(DATAMANAGER::KeyMissionLock + "3"), 1);
  EXPECT_EQ(levels.sprButtonClick->pictureName(), "button_claim");
  EXPECT_FALSE(levels.txtMissonOn->gameObject().activeSelf());
  Store(DATAMANAGER::KeyLockLevel + "5", 0);
  menu_->ButtonMissionShow();
  EXPECT_EQ(levels.sprButtonClick->pictureName(), "button_claim") << "reached stays reached";
  // A target above the count shows the whole count.
  Store(DATAMANAGER::KeyLockLevel + "5", 1);
  infoMission& more = Mission(5);
  more.iTargetMission = 9;
  // Refreshes this one mission directly; the count is 6, below its target of 9, so the number is
  // shown uncut.
  more.LoadInfo();
  EXPECT_EQ(more.txtMissonOn->text, "6");
  // Characters: only 1..15 count; a first run owns 0 and 1.
  infoMission& chars = Mission(7);
  chars.LoadInfo();
  EXPECT_EQ(chars.txtMissonOn->text, "1");
  // The ids on both edges are tried: 16 leaves the count at 1, while 15 raises it to 2.
  Store(DATAMANAGER::KeyLockChar + "16", 1);
  chars.LoadInfo();
  EXPECT_EQ(chars.txtMissonOn->text, "1") << "0 and 16 are not counted";
  Store(DATAMANAGER::KeyLockChar + "15", 1);
  chars.LoadInfo();
  EXPECT_EQ(chars.txtMissonOn->text, "2");
  // No level with three stars: mission 2's text stays as the scene set it.
  EXPECT_EQ(Mission(2).txtMissonOn->text, two);
  // Three stars on a song of the player's own do not count: the missions are the house's.
  GetDataOnGame::getJsonDataLevel(
      TextAsset{"mine", R"({"Level": [{"id": 10001, "type": 0}]})", {}, {}});
  Store(DATAMANAGER::KeyStarLevel + "10001", 3);
  menu_->ButtonMissionShow();
  EXPECT_EQ(Stored(DATAMANAGER::KeyMissionLock + "2"), 0);
  // The counterpart of the check above: three stars on level 4, one of the game's own, complete
  // the mission that level 10001 did not.
  Store(DATAMANAGER::KeyStarLevel + "4", 3);
  menu_->ButtonMissionShow();
  EXPECT_EQ(Stored(DATAMANAGER::KeyMissionLock + "2"), 1);
}

TEST_F(MenuPanelsTest, GiftsSetTheSelectorAndAskForAVideo) {
  menu_->ButtonRewardShow();
  EXPECT_EQ(Gift(0).id, 0);
  const int charGift = Gift(1).id;
  EXPECT_EQ(Gift(1).sprButtonClick->pictureName(), "button_watch_ads");
  EXPECT_EQ(Gift(0).sprButtonClick->pictureName(), "button_watch_ads")
      << "the diamond gift is skipped, though Key Lock Char0 holds 1 from the first run";
  Heard();
  Gift(0).ClickWatchAds();
  // The selector tells the ad manager what to pay: 1 for the diamond gift, and 2 for a character,
  // whose id travels in infoFreeGift.
  EXPECT_EQ(ADSMANAGER::idRewardsClick, 1);
  EXPECT_EQ(Heard(), Sounds{"click"});
  EXPECT_TRUE(menu_->CONNECTFAIL->activeSelf()) << "no video loaded, nothing paid";
  EXPECT_EQ(Stored(DATAMANAGER::KeyDiamond), 0);
  // Closes the pop-up before the next gift is tapped.
  menu_->setConnectFailed(false);
  Gift(1).ClickWatchAds();
  EXPECT_EQ(ADSMANAGER::idRewardsClick, 2);
  EXPECT_EQ(ADSMANAGER::infoFreeGift.id, charGift);
  // The ad manager's payment, then the gift's own refresh.
  Store(DATAMANAGER::KeyLockChar + std::to_string(charGift), 1);
  EXPECT_TRUE(ADSMANAGER::infoFreeGift.refresh());
  EXPECT_EQ(Gift(1).sprButtonClick->pictureName(), "button_claimed");
  EXPECT_EQ(Word(Gift(1).sprButtonClick), "CLAIMED");
  EXPECT_EQ(Word(Gift(0).sprButtonClick), "WATCH");
  Heard();
  // With the pop-up closed first, finding it still closed after the click proves that an owned
  // gift asks for no video.
  menu_->setConnectFailed(false);
  Gift(1).ClickWatchAds();
  EXPECT_TRUE(Heard().empty()) << "owned already: nothing, no sound";
  EXPECT_FALSE(menu_->CONNECTFAIL->activeSelf());
}

TEST_F(MenuPanelsTest, WithAdsOffTheVideoButtonsSaySoAndAskForNoVideo) {
  // The run parameters must be in place before Boot(), and this class's SetUp has already booted.
  // The fixture is therefore taken down and only the base part set up again; the runner's own
  // TearDown later ends this second world.
  TearDown();
  MenuFixture::SetUp();
  // Copies the current parameters and changes one, so the others keep their values.
  RunParameters run = world_->run();
  run.noAds = true;  // --no-ads
  world_->SetRun(run);
  Boot();
  // The earlier pointer belonged to the world taken down above.
  menu_ = &OpenMenu();
  Step(80);
  menu_->ButtonRewardShow();
  Heard();
  for (int gift : {0, 1}) {
    EXPECT_EQ(Gift(gift).sprButtonClick->pictureName(), kAdsOffPicture) << gift;
    EXPECT_EQ(Word(Gift(gift).sprButtonClick), "ADS OFF") << gift;
    Gift(gift).ClickWatchAds();
    EXPECT_TRUE(Heard().empty()) << gift;
    EXPECT_FALSE(menu_->CONNECTFAIL->activeSelf()) << gift << ": no video was asked for";
  }
  // An owned character's gift still shows it owned.
  Store(DATAMANAGER::KeyLockChar + std::to_string(Gift(1).id), 1);
  // The owned state wins over the ads-off look: the same button that read ADS OFF now reads
  // CLAIMED.
  Gift(1).LoadInfo();
  EXPECT_EQ(Word(Gift(1).sprButtonClick), "CLAIMED");
  // The pop-ups offer no video: the add-gems one has no video button to press.
  GameObject* video = menu_->ADDGEM->FindChild("Video");
  ASSERT_NE(video, nullptr);
  // The button component is absent, not merely disabled, so the picture and its word remain but
  // there is nothing to tap.
  EXPECT_EQ(video->GetComponent<Button>(), nullptr);
  EXPECT_EQ(video->FindChild(kButtonLabelObject)->GetComponent<TextMesh>()->text, "ADS OFF");
  EXPECT_EQ(menu_->CONNECTFAIL->FindChild("Title")->GetComponent<TextMesh>()->text, "ADS ARE OFF");
}

// ---------------------------------------------------------------- settings

TEST_F(MenuPanelsTest, SwitchesStartOnAndPlayTheirClicksAsDesigned) {
  menu_->ButtonSettingShow();
  Step();
  SETTING& s = *menu_->SETTING->GetComponent<SETTING>();
  EXPECT_EQ(s.txtSFX->text, "On");
  EXPECT_EQ(s.txtMusic->text, "On");
  EXPECT_EQ(s.sprSFX->color, kSwitchOnColor);
  Heard();
  s.ButtonSFX();
  EXPECT_FALSE(AUDIOMANAGER::isOnAudio);
  EXPECT_TRUE(Heard().empty()) << "turning effects off is silent";
  EXPECT_EQ(s.txtSFX->text, "Off");
  EXPECT_EQ(s.sprSFX->color, kSwitchOffColor);
  // Switching effects back on is heard, because the flag is already on when the click is played.
  s.ButtonSFX();
  EXPECT_EQ(Heard(), Sounds{"click"});
  s.ButtonMusic();
  EXPECT_FALSE(MUSICMANAGER::isOnMusic);
  // The music switch leaves effects alone, so its click sounds even when it turns the music off.
  EXPECT_EQ(Heard(), Sounds{"click"});
  EXPECT_FLOAT_EQ(MUSICMANAGER::ins->auSource->volume(), 0) << "silent at once";
  EXPECT_EQ(s.txtMusic->text, "Off");
  EXPECT_EQ(Stored("Key Music"), 0) << "nothing stored";

  // A restart: the sound players turn both flags on again, and so does the panel's look.
  SETTING& again = RestartIntoTheSettings();
  EXPECT_TRUE(AUDIOMANAGER::isOnAudio);
  EXPECT_TRUE(MUSICMANAGER::isOnMusic);
  EXPECT_EQ(again.txtMusic->text, "On");
}

TEST_F(MenuPanelsTest, TheHitErrorSwitchStartsOnStoresOnlyOffAndKeepsItOverARestart) {
  menu_->ButtonSettingShow();
  Step();
  SETTING& s = *menu_->SETTING->GetComponent<SETTING>();
  EXPECT_EQ(s.txtHitError->text, "On") << "a store that never saw the switch shows the bar";
  EXPECT_EQ(s.sprHitError->color, kSwitchOnColor);
  Heard();
  // A real tap and not a call to ButtonHitError(), so the switch's place and its binding are
  // tested as well.
  Tap(110, 40);  // the switch, on its row below the music's
  // The key holds the opposite of the switch: 1 means off. A store without the key reads 0 and so
  // shows the switch on.
  EXPECT_EQ(Stored("Key Hit Error Off"), 1) << "written when it changes";
  EXPECT_EQ(s.txtHitError->text, "Off");
  EXPECT_EQ(s.sprHitError->color, kSwitchOffColor);
  EXPECT_EQ(Heard(), Sounds{"click"});
  EXPECT_TRUE(AUDIOMANAGER::isOnAudio && MUSICMANAGER::isOnMusic) << "the sounds are untouched";

  // A restart on the same store: the panel shows the stored choice; switching back clears it.
  SETTING& again = RestartIntoTheSettings();
  EXPECT_EQ(again.txtHitError->text, "Off");
  again.ButtonHitError();
  EXPECT_EQ(again.txtHitError->text, "On");
  EXPECT_EQ(Stored("Key Hit Error Off"), 0);
}

// The settings panel's entries, tapped where a player taps them: each plays the click, then
// the rate entry opens the store page and the others show their page or panel, which its
// close button hides again.
TEST_F(MenuPanelsTest, TheSettingsEntriesOpenTheStorePageOrTheirPages) {
  struct Case {
    const char* entry;
    const char* shows;  // the page or panel shown, or null for the store page
  };
  const Case cases[] = {
      {"Rate", nullptr}, {"Gifts", "REWARDS"}, {"Credits", "CREDIT"}, {"Help", "HELP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    menu_->ButtonSettingShow();
    Step();
    Heard();
    // The opener keeps its list through the loop, so each round compares against the count at its
    // own start.
    const size_t linksBefore = links_.Opened().size();
    TapOn(*menu_->SETTING->FindChild(c.entry));
    EXPECT_EQ(Heard(), Sounds{"click"});
    if (!c.shows) {
      ASSERT_EQ(links_.Opened().size(), linksBefore + 1);
      EXPECT_EQ(links_.Opened().back(), GAMEMANAGER::urlRate);
      continue;
    }
    EXPECT_EQ(links_.Opened().size(), linksBefore);
    GameObject& page = Find(c.shows);
    ASSERT_TRUE(page.activeSelf());
    // Closing goes through the page's own button at its place on screen, which shows that the page
    // can be tapped while the settings panel is still open beneath it.
    TapOn(*page.FindChild("Chrome/Close"));
    EXPECT_FALSE(page.activeSelf());
    EXPECT_EQ(Heard(), Sounds{"click"});
    EXPECT_TRUE(menu_->SETTING->activeSelf()) << "back on the settings panel";
  }
}

TEST_F(MenuPanelsTest, TheRateCardScalesLikeALevelCardAndOpensTheStorePage) {
  // Child 0 of the list, the place before level 1.
  InfoRate& rate = *Find(kMenuContentObject).GetChild(0)->GetComponent<InfoRate>();
  GameObject& content = Find(kMenuContentObject);
  // The same curves as the level cards: at 400 the scale is 1.3 - 400 / 640 = 0.675 and the alpha
  // 1.5 - 400 / 400 = 0.5.
  for (auto [y, scale, alpha] : {std::tuple{0.0f, 1.3f, 1.3f}, std::tuple{400.0f, 0.675f, 0.5f}}) {
    Vec3 p = content.localPosition();
    // ScaleIndex serves here as BG_Star does on a level card: its world y is the one that drives
    // scale and alpha.
    content.SetLocalPosition({p.x, p.y + y - rate.ScaleIndex->position().y, p.z});
    Step();
    EXPECT_NEAR(rate.ScaleIndex->localScale().x, scale, 1e-5);
    EXPECT_NEAR(rate.ScaleIndex->GetComponent<Sprite>()->color.a, alpha, 1e-5);
    EXPECT_NEAR(rate.RateUs->color.a, alpha, 1e-5);
  }
  rate.RateClick();
  EXPECT_EQ(Heard(), Sounds{"click"});
  ASSERT_EQ(links_.Opened().size(), 1u);
}

}  // namespace
}  // namespace zb
