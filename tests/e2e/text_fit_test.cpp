// Every text of the menu, its panels, pages and pop-ups, the how-to-play card, the player's
// songs, a game paused, the end screen, the calibration page and a toast, measured at the
// shipped font against its box and the window's edges, on the game's own host; and every
// button against the edge of what it stands on.
#include "text_fit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "ads/ads_manager.h"
#include "data/data_manager.h"
#include "data/scene_names.h"
#include "menu/calibration.h"
#include "menu/my_songs.h"
#include "menu/setting.h"
#include "menu_session.h"
#include "platform/links/link_opener.h"
#include "platform/toast.h"
#include "play/player_controller.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

// Opens each screen of the game in a test of its own and asks whether the texts there fit. Each
// row of the table pairs a name with a function that drives a session from the open menu to one
// screen. The test opens the menu, runs that function, then hands the world it left behind to the
// text checks. The helpers hold the steps that several rows share, such as tapping the header or
// reopening the menu with other settings. Since the checks see whatever is up at that moment, many
// rows first assert that their screen has really appeared.
constexpr float kHeaderY = 580;

struct Screen {
  const char* name;
  std::function<void(Session&)> open;  // from the open menu to the screen
  // GoogleTest finds this by its argument type and prints the name for a failing case, where it
  // would otherwise dump the bytes of the struct.
  friend void PrintTo(const Screen& screen, std::ostream* os) { *os << screen.name; }
};

// All header buttons share one height, so x alone picks the panel: the rows use -60, 33, 126, 219
// and 312, which lie 93 apart.
void TapHeader(Session& s, float x) {
  s.Tap(x, kHeaderY);
  s.Frames(60);  // the panel's slide is over
}

// Taps before it looks the component up, so the caller gets it with the settings panel already
// open and can press its buttons at once.
SETTING& Settings(Session& s) {
  TapHeader(s, 312);
  return *s.world().Find("SETTING")->GetComponent<SETTING>();
}

// The calibration page after a run tapped `offsetMs(i)` after each click.
void CalibrationRun(Session& s, const std::function<double(int)>& offsetMs) {
  s.world().LoadSceneNow(kCalibrationScene);
  s.Frames(2);
  auto* page = s.world().Find("Calibration")->GetComponent<Calibration>();
  page->StartRun();
  // The taps are timed from the first click after the count-in. An offset of 40 puts tap i 0.04 s
  // after click i, and -60 puts it 0.06 s before. All the presses are queued before any further
  // frame runs.
  const double first = page->runStart() + Calibration::kCountIn * Calibration::kBeatSeconds;
  for (int i = 0; i < Calibration::kBeats; ++i)
    s.PressAt(first + i * Calibration::kBeatSeconds + offsetMs(i) / 1000, Key::Space);
  s.RunUntil([&] { return page->phase() == Calibration::Phase::Done; }, 60 * 20);
  s.Frames(2);
}

// The menu opened again as a game run with --no-ads has it.
void MenuWithAdsOff(Session& s) {
  // A copy with one flag changed, so the session's other run parameters stay as they were. It is
  // set before the scene loads, because the menu has to be built with it.
  RunParameters run = s.world().run();
  run.noAds = true;  // --no-ads
  s.world().SetRun(run);
  s.world().LoadSceneNow(kMenuScene);
  s.Frames(80);
}

// A player's song whose file had a long name, in the player's folder, and the menu opened
// again to show it.
constexpr const char* kLongSongName =
    "The Longest Song Name A Player Could Ever Give Their Own Music File, Really";
// Must equal the id written out in the JSON below, since the rows find the card by this number.
constexpr int kPlayersSongId = 10001;

void MenuWithAPlayersSong(Session& s) {
  const fs::path folder = s.world().services().playerLevels;
  fs::create_directories(folder);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the menu loads and reads it.
  std::ofstream(folder / "levels.json")
      << R"({"Level": [{"id": 10001, "name": ")" << kLongSongName
      << R"(", "speed": 450, "type": 0, "price": 0, "line_1": "0121", "gain": 1.2}]})";
  s.world().LoadSceneNow(kMenuScene);
  s.Frames(80);
}

// The list scrolled so that `item` rests where the chosen card rests.
void ScrollToRest(Session& s, GameObject* item) {
  // A failed assert returns from this helper only; the test itself stops later, at its own check
  // for fatal failures.
  ASSERT_NE(item, nullptr);
  GameObject& content = s.Content();
  const Vec3 local = content.localPosition();
  // Moves the whole list by the distance the item lacks. With a rest height of 100 and the item at
  // 250, the content goes down by 150 and carries the item with it.
  content.SetLocalPosition({local.x, local.y + kMenuCardRestY - item->position().y, local.z});
  s.Frames(2);
}

const Screen kScreens[] = {
    {"MySongsWithAPlayersCard",
     [](Session& s) {
       MenuWithAPlayersSong(s);
       ScrollToRest(s, MENUGAMEMANAGER::ins->CardOf(kPlayersSongId));
     }},
    {"TheMySongsHeading",
     [](Session& s) {
       MenuWithAPlayersSong(s);
       ScrollToRest(s, s.world().Find(kMySongsHeadingObject));
     }},
    {"TheImportBarAtItsLongestStep",
     [](Session& s) {
       // Shown by hand, with the step's text set directly, so no real import has to be caught at
       // the right moment.
       MySongs::ins->ImportPanel->SetActive(true);
       MySongs::ins->ImportStep->SetText("choosing the taps and turns 100%");
       s.Frames(2);
     }},
    {"ASongThatCannotBeImported",
     [](Session& s) {
       // The name ends like a sound file but the content is plain words, so the import has to
       // fail. Folder and file names are long to give the message a lot to fit.
       const fs::path file = s.world().services().playerLevels.parent_path() /
                             "a folder with a long name for songs" /
                             "these are only words, not a song.ogg";
       fs::create_directories(file.parent_path());
       std::ofstream(file) << "words\n";
       s.Drop(file.string());
       ASSERT_TRUE(s.RunUntil(
           [&] {
             // Spends real time at each check, so quick headless frames don't use up the limit of
             // 3600 before the import has ended.
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
             return !MySongs::ins->importing();
           },
           60 * 60));
       ASSERT_TRUE(MySongs::ins->ImportFailed->activeSelf());
       s.Frames(2);
     }},
    {"RemovingAPlayersSong",
     [](Session& s) {
       MenuWithAPlayersSong(s);
       GameObject* card = MENUGAMEMANAGER::ins->CardOf(kPlayersSongId);
       ScrollToRest(s, card);
       MySongs::ins->AskRemove(*card->GetComponent<InfoLevel>());
       ASSERT_TRUE(MySongs::ins->RemoveAsk->activeSelf());
       s.Frames(2);
     }},
    {"TheSongList", [](Session&) {}},
    {"TheSongListWithAnEightDigitBalance",
     [](Session& s) {
       DATAMANAGER::AddDiamonds(12'345'678);
       // The balance was changed behind the menu's back, so the number on show has to be refreshed
       // before it is measured.
       MENUGAMEMANAGER::ins->UpdateDiamond();
       s.Frames(2);
     }},
    {"TheCharacterShop", [](Session& s) { TapHeader(s, -60); }},
    {"TheMapShop", [](Session& s) { TapHeader(s, 33); }},
    {"TheMissions", [](Session& s) { TapHeader(s, 126); }},
    {"TheFreeGifts", [](Session& s) { TapHeader(s, 219); }},
    {"TheSettings", [](Session& s) { Settings(s); }},
    {"HowToPlay",
     [](Session& s) {
       Settings(s).ButtonHelp();
       s.Frames(30);
     }},
    {"TheCredits",
     [](Session& s) {
       Settings(s).ButtonCreadit();
       s.Frames(30);
     }},
    {"NoVideoPopup",
     [](Session& s) {
       MENUGAMEMANAGER::ins->setConnectFailed(true);
       s.Frames(30);
     }},
    {"NotEnoughDiamondsPopup",
     [](Session& s) {
       MENUGAMEMANAGER::ins->setADDGEM(true);
       s.Frames(30);
     }},
    {"TheFreeGiftsWithAdsOff",
     [](Session& s) {
       // Comes before the header tap, because it loads the menu scene anew and a panel opened
       // earlier would be gone.
       MenuWithAdsOff(s);
       TapHeader(s, 219);
     }},
    {"NoVideoPopupWithAdsOff",
     [](Session& s) {
       MenuWithAdsOff(s);
       MENUGAMEMANAGER::ins->setConnectFailed(true);
       s.Frames(30);
     }},
    {"NotEnoughDiamondsPopupWithAdsOff",
     [](Session& s) {
       MenuWithAdsOff(s);
       MENUGAMEMANAGER::ins->setADDGEM(true);
       s.Frames(30);
     }},
    {"TheEndScreenOfAWonGame",
     [](Session& s) {
       s.Tap(0, 100);  // level 1, free on a first run
       ASSERT_TRUE(s.RunUntil([&] { return s.EndScreenShown(); }, 60 * 120));
       s.Frames(120);
     }},
    {"TheEndScreenOfAGameOnTheSteadyLine",
     [](Session& s) {
       RunParameters run = s.world().run();
       run.steadyLine = true;  // --steady-line: the end screen says so
       s.world().SetRun(run);
       s.Tap(0, 100);
       ASSERT_TRUE(s.RunUntil([&] { return s.EndScreenShown(); }, 60 * 120));
       s.Frames(120);
       // Proves that the extra line is on the end screen; without it this row would measure the
       // same texts as the plain win.
       ASSERT_NE(s.world().Find("SteadyLine"), nullptr);
     }},
    {"TheEndScreenOfALostGame",
     [](Session& s) {
       // Set before the level starts: the bot stops after five taps, and the run then ends in a
       // loss.
       s.BotTaps(5);
       s.Tap(0, 100);
       ASSERT_TRUE(s.RunUntil([&] { return s.EndScreenShown(); }, 60 * 120));
       s.Frames(120);
     }},
    {"AVerdictOnItsPlate",
     [](Session& s) {
       s.BotTaps(13);
       s.Tap(0, 100);  // level 1
       // The play state is tested for null first, as the wait begins while the level may still be
       // loading.
       ASSERT_TRUE(
           s.RunUntil([&] { return PlayState::ins && PlayState::ins->countTap >= 13; }, 60 * 60));
       s.Frames(15);  // the pop is over
       GameObject* verdict = s.world().Find("StatusTap");
       ASSERT_NE(verdict, nullptr);
       // The verdict is to be measured on its plate, so a hidden plate fails the row.
       ASSERT_TRUE(verdict->FindChild("Plate")->activeSelf());
     }},
    {"TheComfortPage",
     [](Session& s) {
       Settings(s);
       s.TapObject("Comfort");
       s.Frames(2);
     }},
    {"TheKeysPageWithAKeyRefused",
     [](Session& s) {
       Settings(s);
       s.TapObject("Comfort");
       s.TapObject("Choose");
       s.TapObject("Slot1");
       s.PressCode(27);  // Escape, taken as the key: it pauses already
       // The page must still be up after Escape, or the refusal would not be there to measure.
       ASSERT_TRUE(s.world().Find("KEYS")->activeSelf());
     }},
    {"TheKeysPageListening",
     [](Session& s) {
       Settings(s);
       s.TapObject("Comfort");
       s.TapObject("Choose");
       // No key follows, so the slot is left waiting and its prompt stays on show.
       s.TapObject("Slot3");
       s.Frames(2);
     }},
    {"TheHowToPlayCard",
     [](Session& s) {
       Sprite* card = MENUGAMEMANAGER::ins->BGLoadHowToPlay.get();
       card->gameObject().SetActive(true);
       // Full alpha, so the card is measured as a player sees it once it has faded in.
       card->SetColor({1, 1, 1, 1});
       s.Frames(2);
     }},
    {"AGamePaused",
     [](Session& s) {
       s.Tap(0, 100);  // level 1
       // Waits for the run itself to begin, so that the pause key reaches a game in progress.
       ASSERT_TRUE(s.RunUntil([&] { return PlayState::ins && PlayState::ins->isRunNow; }, 60 * 60));
       s.Frames(30);
       s.Press(Key::P);
       ASSERT_TRUE(s.RunUntil(
           [&] { return PlayerController::ins && PlayerController::ins->isPaused(); }, 60));
       s.Frames(10);
     }},
    {"AToastForALinkThatCannotBeOpened",
     [](Session& s) {
       s.world().services().links->Open("ftp://a-link-no-opener-takes.example/with/a/long/path");
       s.Frames(2);
       ASSERT_NE(s.world().Find(kToastObject), nullptr);
     }},
    {"TheCalibrationPage",
     [](Session& s) {
       s.world().LoadSceneNow(kCalibrationScene);
       s.Frames(3);
     }},
    {"TheCalibrationPageAfterAnEvenRun",
     [](Session& s) { CalibrationRun(s, [](int) { return 40.0; }); }},
    {"TheCalibrationPageAfterAnUnevenRun",
     [](Session& s) { CalibrationRun(s, [](int i) { return i % 2 ? 150.0 : -60.0; }); }},
    {"TheCalibrationPageAfterTooFewTaps",
     [](Session& s) { CalibrationRun(s, [](int i) { return i < 3 ? 0.0 : 1000.0; }); }},
};

class TextFitTest : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders. Cases
    // within one process reuse the path, which is why it is emptied both before and after each.
    dir_ = fs::temp_directory_path() / ("zb-text-fit-" + std::to_string(getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(TextFitTest, EveryTextFitsItsBoxAndNothingCutsIntoIt) {
  Session s(dir_, "nofill");
  ASSERT_TRUE(s.OpenMenu());
  GetParam().open(s);
  // An assert that fails inside a row's function leaves only that function, so without this line
  // the wrong screen would be measured and reported.
  if (HasFatalFailure()) return;
  // Headless runs draw nothing, but a null renderer measures with the shipped font.
  auto ruler = gfx::Renderer::OpenNull(gfx::RenderSettings{});
  ASSERT_NE(ruler, nullptr);
  const auto problems = text_fit::Problems(s.world(), *ruler);
  EXPECT_TRUE(problems.empty()) << text_fit::Joined(problems);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Screens, TextFitTest, ::testing::ValuesIn(kScreens),
                         [](const auto& screen) { return std::string(screen.param.name); });

}  // namespace
}  // namespace zb
