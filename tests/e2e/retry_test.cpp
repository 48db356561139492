// Retries in whole games, headless on the game's own host from the menu, the bot tapping: R
// in the middle of a game and the end screen's replay start the level again at once, the
// first frame of the new game already its start prompt with the game's state as fresh as a
// first game's, and the retried game plays to the same line as a first game. A retry after
// another level was played, or after the level's map or song file changed, loads what is
// there now.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/play_report.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "menu_session.h"
#include "platform/sound/audio_clip.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "play/play_state.h"
#include "play/player_controller.h"
#include "track/map_manager.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005f ? 0.0f : v);
  return buf;
}
std::string Vec(Vec3 v) {
  return "(" + Num(v.x) + " " + Num(v.y) + " " + Num(v.z) + ")";
}
std::string Rgba(Color c) {
  return "rgba(" + Num(c.r) + " " + Num(c.g) + " " + Num(c.b) + " " + Num(c.a) + ")";
}

// What an object shows, and below it what its active children show, one line each: its
// place, turn and scale, and its picture, clip, colour and words. An inactive object is
// one line: what it hides shows nothing.
void Describe(const GameObject& o, const std::string& path, std::string& out) {
  const std::string here = path + "/" + o.name();
  if (!o.activeSelf()) {
    out += here + " off\n";
    return;
  }
  out += here + " at " + Vec(o.localPosition()) + " turn " + Vec(o.localEulerAngles()) +
         " scale " + Vec(o.localScale());
  if (const auto* clipped = o.GetComponent<ClippedSprite>())
    out += " clipped " + clipped->picture + " " + Rgba(clipped->color) + " clip " +
           Num(clipped->clipTopRight.x) + " " + Num(clipped->clipTopRight.y);
  else if (const auto* sprite = o.GetComponent<Sprite>())
    out += " sprite " + sprite->picture + " " + Rgba(sprite->color);
  if (const auto* text = o.GetComponent<TextMesh>()) {
    // The start prompt's words pulse with the clock: their alpha is left out.
    Color c = text->color;
    if (path == "/Canvas/StartPrompt") c.a = 1;
    out += " text \"" + text->text + "\" " + Rgba(c);
  }
  out += "\n";
  for (int i = 0; i < o.childCount(); ++i) Describe(*o.GetChild(i), here, out);
}

// The play scene as it shows, and the game and the ball as they stand.
std::string GameAtItsStart(World& world) {
  std::string out;
  for (const auto& root : world.roots()) Describe(*root, "", out);
  const PlayerController* ball = PlayerController::ins.get();
  const PlayState* game = ball ? ball->state.get() : nullptr;
  if (!game) return out + "no game\n";
  const MapManager* m2 = game->M2.get();
  out += "game: start " + std::to_string(game->isStartGame) + " run " +
         std::to_string(game->isRunNow) + " win " + std::to_string(game->isWin) + " die " +
         std::to_string(game->isDie) + " bg " + std::to_string(game->isConvertBG) + " clock " +
         std::to_string(game->runClock.running()) + " paused " + std::to_string(game->paused) +
         " pausedTotal " + Num(static_cast<float>(game->pausedTotal)) + " resume " +
         std::to_string(game->resumeAt.has_value()) + " end " +
         std::to_string(game->endGameShown) + " perfect " + std::to_string(game->xPer) +
         " great " + std::to_string(game->xGre) + " good " + std::to_string(game->xGoo) +
         " stars " + std::to_string(game->iStar) + " diamonds " +
         std::to_string(game->DiamondsWon()) + " nodes " +
         std::to_string(m2 ? m2->numNodeAll : -1) + "\n";
  out += "ball: taps " + std::to_string(ball->countTap()) + " heading " +
         std::to_string(ball->motion.angleRosMove) + " inside " + std::to_string(ball->motion.countCollider) +
         " jump " + Num(ball->motion.fScaleJump) + " bar " + Num(ball->effects.runBar) + " dying " +
         std::to_string(ball->ischeckDie) + " at " + Vec(ball->gameObject().position()) + "\n";
  return out;
}

bool CoverUp() {
  const GAMEPLAYMANAGER* gm = GAMEPLAYMANAGER::ins.get();
  const Sprite* cover = gm ? gm->bgLoadHowToPlay.get() : nullptr;
  return cover && cover->gameObject().activeInHierarchy() && cover->color.a > 0;
}

float Alpha(World& world, const char* object) {
  const GameObject* o = world.Find(object);
  const Sprite* sprite = o ? o->GetComponent<Sprite>() : nullptr;
  if (!sprite) sprite = o ? o->GetComponent<ClippedSprite>() : nullptr;
  return sprite && o->activeInHierarchy() ? sprite->color.a : 0;
}

// Some of the loading shows: the cover, the loading bar or its back, or the first-load veil
// darker than the 0.2 it is left at.
bool LoadingShown(World& world) {
  return CoverUp() || Alpha(world, "LoadBar") > 0 || Alpha(world, "LoadBarBack") > 0 ||
         Alpha(world, "bgFirtLoad") > 0.2f + 1e-4f;
}

// "TAP TO START" shows, and no loading cover lies over the level.
bool PromptShown() {
  const GAMEPLAYMANAGER* gm = GAMEPLAYMANAGER::ins.get();
  return gm && gm->objTapToStart && gm->objTapToStart->activeInHierarchy() && !CoverUp();
}

// The line of the game now played, as `--play` prints it (without the machine's times).
std::string Line(int level) {
  PlayReport r;
  r.level = level;
  FillPlayResult(r);
  return r.Json(/*times=*/false);
}

// The first frame of the next game's scene, after a retry asked for in the next frame.
struct NewGame {
  bool came = false;
  int frames = 0;             // frames stepped, the one of the key or click included
  bool promptAtOnce = false;  // that frame shows the start prompt, with no cover
  bool loading = false;       // that frame shows some of the loading (LoadingShown)
};
NewGame StepToNewGame(Session& s) {
  NewGame n;
  const Ref<GAMEPLAYMANAGER> before = GAMEPLAYMANAGER::ins;
  for (; n.frames < 10 && !n.came;) {
    s.Frames(1);
    ++n.frames;
    const GAMEPLAYMANAGER* now = GAMEPLAYMANAGER::ins.get();
    n.came = now && now != before.get();
  }
  if (!n.came) return n;
  n.promptAtOnce = PromptShown();
  n.loading = LoadingShown(s.world());
  return n;
}

class RetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zb-retry-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opens the menu and taps level 1's card; true once its first game shows its prompt,
  // after its loading cover. `state`: GameAtItsStart (AtItsStart).
  static bool FirstGameOfLevel1(Session& s, std::string& state) {
    if (!s.OpenMenu()) return false;
    // The same character every game, not one drawn at random.
    DATAMANAGER::setData(DATAMANAGER::KeyCharSelected, 1);
    s.BotTaps(0);
    s.Tap(0, 100);
    bool covered = false;
    const bool shown = s.RunUntil(
        [&] {
          covered = covered || CoverUp();
          return PromptShown();
        },
        60 * 30);
    EXPECT_TRUE(covered) << "a first game loads behind its cover";
    state = AtItsStart(s);
    return shown;
  }
  // The game waiting for its start tap in the frame after its prompt's first (one frame
  // on: a part that follows another's fade a frame behind, and the ball's first contact
  // with the track, which the physics step of the first frame begins); then the bot taps
  // again. Call with the bot held (BotTaps(0)) in the prompt's first frame.
  static std::string AtItsStart(Session& s) {
    s.Frames(1);
    const std::string state = GameAtItsStart(s.world());
    s.BotTaps(-1);
    return state;
  }
  static bool PlayToEndScreen(Session& s) {
    return s.RunUntil([&] { return s.EndScreenShown(); }, 60 * 150);
  }

  fs::path dir_;
};

TEST_F(RetryTest, TheEndScreensReplayStartsAtOnceFreshAndPlaysAsTheFirstGame) {
  Session s(dir_ / "data", "nofill");
  std::string first;
  ASSERT_TRUE(FirstGameOfLevel1(s, first));
  ASSERT_TRUE(PlayToEndScreen(s));
  const std::string firstLine = Line(1);
  ASSERT_NE(firstLine.find("\"result\":\"win\""), std::string::npos) << firstLine;
  s.Frames(30);

  for (int replay = 1; replay <= 2; ++replay) {
    SCOPED_TRACE("replay " + std::to_string(replay));
    GameObject* button = s.world().Find("ButtonReplay");
    ASSERT_NE(button, nullptr);
    s.BotTaps(0);
    s.TapNext(button->position().x, button->position().y);
    const NewGame next = StepToNewGame(s);
    ASSERT_TRUE(next.came);
    EXPECT_LE(next.frames, 2) << "up in the click's frame, or in its release's";
    EXPECT_TRUE(next.promptAtOnce) << "its first frame is the start prompt";
    EXPECT_FALSE(next.loading);
    EXPECT_EQ(AtItsStart(s), first) << "the game starts as fresh as the first game did";
    ASSERT_TRUE(PlayToEndScreen(s));
    EXPECT_EQ(Line(1), firstLine);
    s.Frames(30);
  }
}

TEST_F(RetryTest, RMidGameStartsAtOnceFreshAndPlaysAsAFirstGame) {
  Session s(dir_ / "data", "nofill");
  std::string first;
  ASSERT_TRUE(FirstGameOfLevel1(s, first));
  // Ten corners in, the ball running, the track behind it gone, a star lit, the hit-error
  // bar marked and the background changed.
  ASSERT_TRUE(s.RunUntil([] { return PlayerController::ins && PlayerController::ins->countTap() >= 12; },
                         60 * 60));
  ASSERT_NE(GameAtItsStart(s.world()), first);
  s.BotTaps(0);
  s.PressNext(Key::R);
  const NewGame retried = StepToNewGame(s);
  ASSERT_TRUE(retried.came);
  EXPECT_EQ(retried.frames, 1) << "the scene of the new game is up in the key's frame";
  EXPECT_TRUE(retried.promptAtOnce) << "its first frame is the start prompt";
  EXPECT_FALSE(retried.loading);
  EXPECT_EQ(AtItsStart(s), first) << "the game starts as fresh as the first game did";
  ASSERT_TRUE(PlayToEndScreen(s));
  const std::string retriedLine = Line(1);

  // The same level as a first game again, from the menu: it loads behind its cover and
  // plays to the same line.
  s.Frames(30);
  s.TapObject("ButtonHome");
  std::string again;
  ASSERT_TRUE(FirstGameOfLevel1(s, again));
  EXPECT_EQ(again, first);
  ASSERT_TRUE(PlayToEndScreen(s));
  EXPECT_EQ(retriedLine, Line(1));
}

// The map the game runs on: its corner count and where its last corner lies.
std::string Track() {
  const PlayState* game = PlayState::ins.get();
  const GameObject* corners = game ? game->FolderConner.get() : nullptr;
  if (!corners || !game->M2 || corners->childCount() == 0) return "no map";
  return std::to_string(game->M2->numNodeAll) + " corners, the last at " +
         Vec(corners->GetChild(corners->childCount() - 1)->position());
}

const AudioClip& SongHeld() {
  static const AudioClip none;
  return MUSICMANAGER::ins ? MUSICMANAGER::ins->SongPlay : none;
}

// A retry builds the level it is asked for from what is on disk now: after another level
// was played, the level played; after the level's map or its song file was rewritten, the
// new file, loaded as a first game loads (behind its cover); and, once loaded so, it
// starts at once again.
TEST_F(RetryTest, ARetryAfterAnotherLevelOrAChangedFileLoadsWhatIsThereNow) {
  const fs::path assets = dir_ / "assets";
  fs::create_directories(dir_);
  fs::copy(ZIGBEAT_TEST_ASSETS, assets, fs::copy_options::recursive);
  Session s(dir_ / "data", "nofill", /*drawn=*/false, /*openFile=*/{}, assets);
  std::string unused;
  ASSERT_TRUE(FirstGameOfLevel1(s, unused));
  const std::string level1Track = Track();
  const int64_t level1SongFrames = SongHeld().frames();
  s.BotTaps(0);
  auto retry = [&] {
    s.PressNext(Key::R);
    return StepToNewGame(s);
  };
  auto loadsAsAFirstGame = [&](const NewGame& next) {
    EXPECT_TRUE(next.came);
    EXPECT_TRUE(next.loading) << "it loads behind its cover";
    EXPECT_TRUE(s.RunUntil(PromptShown, 60 * 30));
  };
  {
    SCOPED_TRACE("level 1, retried");
    const NewGame next = retry();
    EXPECT_TRUE(next.promptAtOnce);
    EXPECT_EQ(Track(), level1Track);
  }

  // Level 2 from the menu, after level 1's game ended (the ball let go after three corners).
  s.BotTaps(3);
  ASSERT_TRUE(PlayToEndScreen(s));
  DATAMANAGER::setData(DATAMANAGER::KeyLockLevel + "2", 1);
  s.Frames(30);
  s.TapObject("ButtonHome");
  ASSERT_TRUE(s.OpenMenu());
  s.BotTaps(0);
  s.Press(Key::Down);
  s.Tap(0, 100);
  {
    SCOPED_TRACE("level 2, its first game");
    bool covered = false;
    ASSERT_TRUE(s.RunUntil(
        [&] {
          covered = covered || LoadingShown(s.world());
          return PromptShown();
        },
        60 * 30));
    EXPECT_TRUE(covered);
  }
  ASSERT_EQ(GAMEMANAGER::infoDataLevel->id, 2);
  const std::string level2Track = Track();
  ASSERT_NE(level2Track, level1Track) << "the fixture needs two maps that differ";
  EXPECT_EQ(SongHeld().name(), "Musics/2");
  {
    SCOPED_TRACE("level 2, retried");
    const NewGame next = retry();
    EXPECT_TRUE(next.promptAtOnce) << "kept from its own first game";
    EXPECT_EQ(Track(), level2Track) << "level 2's map, not level 1's";
    EXPECT_EQ(SongHeld().name(), "Musics/2");
  }

  // Level 2's map rewritten (with level 1's): the retry lays the new one.
  fs::copy_file(assets / "Maps/1.json", assets / "Maps/2.json",
                fs::copy_options::overwrite_existing);
  {
    SCOPED_TRACE("level 2, its map rewritten");
    loadsAsAFirstGame(retry());
    EXPECT_EQ(Track(), level1Track);
  }
  // Its song rewritten (with level 1's): the retry plays the new one.
  const int64_t level2SongFrames = SongHeld().frames();
  ASSERT_NE(level2SongFrames, level1SongFrames) << "the fixture needs two songs that differ";
  fs::copy_file(assets / "Musics/1.ogg", assets / "Musics/2.ogg",
                fs::copy_options::overwrite_existing);
  {
    SCOPED_TRACE("level 2, its song rewritten");
    loadsAsAFirstGame(retry());
    EXPECT_EQ(SongHeld().frames(), level1SongFrames);
    EXPECT_EQ(SongHeld().frames(),
              DecodeAudioFile(assets / "Musics/2.ogg", "rewritten").frames());
  }
  {
    SCOPED_TRACE("level 2 retried again, nothing changed since");
    const NewGame next = retry();
    EXPECT_TRUE(next.promptAtOnce);
    EXPECT_FALSE(next.loading);
    EXPECT_EQ(Track(), level1Track);
  }
}

}  // namespace
}  // namespace zb
