// A level's best game, kept from a game played from the menu on frames that came at uneven
// times (the ball on its song's clock, which headless is the silent device's), replays to the
// game's own line on the replay's fixed frame time and on another one; and WATCH BEST on the
// card plays it again in the menu's run with the same verdicts, deaf to the player's taps,
// keeping nothing (no record, no diamonds, the kept file as it was).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/best_run.h"
#include "app/play_report.h"
#include "app/replay_file.h"
#include "data/comfort.h"
#include "data/data_manager.h"
#include "data/info_data_level.h"
#include "data/records.h"
#include "menu/records_panel.h"
#include "menu_session.h"
#include "play/play_state.h"
#include "play/player_controller.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

// Frames of a busy machine: 60, 144 and 30 Hz, and odd ones between.
constexpr std::array<double, 6> kUnevenFrames = {1.0 / 60, 1.0 / 144, 1.0 / 30,
                                                 0.011,    1.0 / 90,  0.021};

// A player who taps every corner, every fourth one `offUnits` late or early by turns (GREAT
// at 17), the rest on time; the start tap half a second after taps count.
class UnevenPlayer : public InputSource {
 public:
  explicit UnevenPlayer(World& world, InputSource* inner) : world_(world), inner_(inner) {}
  float offUnits = 17;
  int taps = 0;  // the presses it made

  void Sample(int64_t frame, double time, Input& input) override {
    if (inner_) inner_->Sample(frame, time, input);
    input.ReleaseKey(Key::Space);
    const PlayerController* ball = PlayerController::ins.get();
    const PlayState* game = ball ? ball->state.get() : nullptr;
    const double frameStart = world_.time().start();
    if (!game || !game->isStartGame || game->isDie || game->paused || !ball->infoDataLevel) {
      countFrom_.reset();
      return;
    }
    if (ball->countTap() == 0) {
      if (!countFrom_) countFrom_ = frameStart;
      if (time >= *countFrom_ + 0.5) Press(input, std::max(frameStart, *countFrom_ + 0.5));
      return;
    }
    Vec3 node;
    if (!game->isRunNow || !ball->NextNode(node)) return;
    const float speed = ball->infoDataLevel->speed;
    const Vec3 here = ball->gameObject().position();
    const Vec3 up = ball->gameObject().up();
    const double along = (node.x - here.x) * up.x + (node.y - here.y) * up.y;
    const int k = ball->countTap();
    const double off = k % 4 ? 0 : (k % 8 ? offUnits : -offUnits);
    const double at = frameStart + std::max(0.0, (along + off) / speed);
    if (at <= time && k != lastTapped_) {
      Press(input, at);
      lastTapped_ = k;
    }
  }

 private:
  void Press(Input& input, double at) {
    input.PressKey(Key::Space, at);
    ++taps;
  }
  World& world_;
  InputSource* inner_;
  std::optional<double> countFrom_;
  int lastTapped_ = -1;
};

// With the steady line off, then on: the player's choice when the game was played; before
// watching it the player switches it the other way.
class BestGameTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zb-best-game-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs frames of the uneven lengths until `done` holds; false after `limit` frames.
  static bool UnevenUntil(Session& s, const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      s.host().StepFrameOrAd(kUnevenFrames[static_cast<size_t>(i) % kUnevenFrames.size()]);
    }
    return done();
  }
  // The line of the game at its end screen, as --play prints it (less the machine's times).
  static std::string GameLine(Session& s) {
    PlayReport report;
    report.level = 1;
    report.frames = s.world().time().frameCount;
    FillPlayResult(report, *PlayState::ins);
    return report.Json(/*times=*/false);
  }
  // The game's own program on `args`: its JSON line (else all it said) and its exit status.
  static std::pair<std::string, int> Zigbeat(const std::string& args) {
    const std::string command =
        std::string(ZIGBEAT_GAME) + " --assets " + ZIGBEAT_TEST_ASSETS + " " + args + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    std::string text;
    char buf[4096];
    while (out && fgets(buf, sizeof buf, out)) text += buf;
    const int status = out ? pclose(out) : -1;
    std::string json = text, one;
    for (std::istringstream lines(text); std::getline(lines, one);)
      if (one.rfind('{', 0) == 0) json = one;
    return {json, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }
  static std::string Slurp(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_P(BestGameTest, AMenuGamesBestReplaysToItsLineOnAnyFrameClockAndWatchBestPlaysItAgain) {
  const bool steadyLine = GetParam();
  const fs::path data = dir_ / "data";
  const fs::path kept = BestRunFile(data, 1);
  std::string line;
  {
    Session s(data, "nofill");
    s.BotTaps(0);  // the player taps, not the bot
    UnevenPlayer player(s.world(), s.world().inputSource());
    KeptGameInput input(s.world(), &player);
    s.world().SetInputSource(&input);
    BestGameKeeper keeper(s.host());
    BestGameWatch watch(s.host(), input);

    ASSERT_TRUE(s.OpenMenu());
    Comfort::StoreSwitch(Comfort::KeySteadyLine, steadyLine);
    s.Tap(0, 100);  // level 1's card
    ASSERT_TRUE(UnevenUntil(
        s, [&] { return s.EndScreenShown(); }, 60 * 150));
    ASSERT_TRUE(PlayState::ins->isWin);
    ASSERT_TRUE(PlayState::ins->bestOfLevel) << "a level's first game is its best";
    ASSERT_GT(PlayState::ins->xGre, 0) << "the game has more than one verdict";
    ASSERT_GT(PlayState::ins->xPer, 0);
    line = GameLine(s);
    ASSERT_EQ(line.find("\"steady_line\":true") != std::string::npos, steadyLine) << line;

    // Kept whole on its run's clock, with the game's own line.
    std::string error;
    const std::optional<Replay> replay = ReadReplay(kept, error);
    ASSERT_TRUE(replay) << error;
    EXPECT_TRUE(replay->header.runClock);
    EXPECT_EQ(replay->header.level, 1);
    EXPECT_EQ(static_cast<int>(replay->taps.runTimes.size()) + 1, player.taps);
    EXPECT_EQ(replay->json, line);
    const std::vector<GameRecord> records = Records::Best(DATAMANAGER::store(), 1, 0);
    ASSERT_EQ(records.size(), 1u);
    const int32_t diamonds = DATAMANAGER::getData(DATAMANAGER::KeyDiamond);
    const std::string keptText = Slurp(kept);

    // WATCH BEST: the card's records, then the panel's button.
    s.Frames(30);
    s.TapObject("ButtonHome");
    ASSERT_TRUE(s.OpenMenu());
    Comfort::StoreSwitch(Comfort::KeySteadyLine, !steadyLine);
    GameObject* records_button = s.Card(1).Records.get();
    ASSERT_TRUE(records_button && records_button->activeInHierarchy());
    s.Tap(records_button->position().x, records_button->position().y);
    GameObject* watchButton = RecordsPanel::ins->objWatchBest.get();
    ASSERT_TRUE(watchButton && watchButton->activeInHierarchy()) << "WATCH BEST is offered";
    // The player taps on, every fourth corner further off: none of it may reach the game.
    player.offUnits = 28;
    const int tapsBefore = player.taps;
    s.Tap(watchButton->position().x, watchButton->position().y);
    ASSERT_TRUE(UnevenUntil(
        s, [&] { return s.EndScreenShown(); }, 60 * 150));
    EXPECT_TRUE(PlayState::ins->watched);
    EXPECT_GT(player.taps, tapsBefore + 10) << "the player's taps were there to be left out";
    EXPECT_TRUE(SameGameLine(line, GameLine(s), /*framesAside=*/true))
        << "watched: " << GameLine(s) << "\nplayed:  " << line;
    EXPECT_FALSE(PlayState::ins->bestOfLevel);
    s.Frames(5);
    EXPECT_EQ(Records::Best(DATAMANAGER::store(), 1, 0).size(), 1u)
        << "a watched game is no record";
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyDiamond), diamonds) << "nor does it pay";
    EXPECT_EQ(Slurp(kept), keptText);
    s.world().SetInputSource(nullptr);
  }

  // --replay-best on the kept frame time, then the same game on frames of 1/144 s.
  const auto [replayed, code] = Zigbeat("--replay-best 1 --data-dir " + data.string());
  EXPECT_EQ(code, 0) << replayed;
  EXPECT_TRUE(SameGameLine(line, replayed, /*framesAside=*/true))
      << "replayed: " << replayed << "\nplayed:   " << line;
  std::string text = Slurp(kept);
  const std::string dt = "dt fixed 0.016666666666666666";
  ASSERT_NE(text.find(dt), std::string::npos) << text.substr(0, 200);
  text.replace(text.find(dt), dt.size(), "dt fixed 0.0069444444444444441");
  std::ofstream(dir_ / "fast.replay") << text;
  const auto [fast, fastCode] =
      Zigbeat("--replay " + (dir_ / "fast.replay").string() + " --data-dir " + data.string());
  EXPECT_EQ(fastCode, 0) << fast;
  EXPECT_TRUE(SameGameLine(line, fast, /*framesAside=*/true))
      << "at 144 Hz: " << fast << "\nplayed:    " << line;
}

INSTANTIATE_TEST_SUITE_P(SteadyLine, BestGameTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "On" : "Off";
                         });

}  // namespace
}  // namespace zb
