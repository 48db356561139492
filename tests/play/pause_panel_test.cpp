// The pause as a player meets it, in the play scene with a fixed frame time: P, Escape or the
// window losing its focus pause the ball and the song together; the overlay's Resume (or
// Escape or P again) counts in 3, 2, 1 on the song's beat and the game goes on where it
// stopped; Escape during the count-in pauses again; Restart plays the level anew and Home
// goes back to the menu. The overlay's buttons are clicked with the pointer.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/scene_names.h"
#include "play_fixture.h"

namespace zb::play_test {
namespace {

using Sounds = std::vector<std::string>;

// Sixteen taps half a second apart at 600 units a second: corners 300 units apart, and a
// song whose beat is the half second between them.
const Level kZigZag{1, 600, track_test::ZigZag(16)};
constexpr double kBeat = 0.5;
constexpr double kCountIn = 3 * kBeat;
constexpr float kSpeed = 600;

Vec2 Flat(Vec3 v) {
  return {v.x, v.y};
}
float Apart(Vec3 a, Vec3 b) {
  return Distance(Vec3{a.x, a.y, 0}, Vec3{b.x, b.y, 0});
}

AudioSource& Song() {
  return *MUSICMANAGER::ins->auSource.get();
}

bool Shown(PlayWorld& w, const char* name) {
  GameObject* o = w.world().Find(name);
  return o && o->activeInHierarchy();
}

std::string CountInShown(PlayWorld& w) {
  if (!Shown(w, "CountIn")) return "";
  return w.world().Find("CountIn")->GetComponent<TextMesh>()->text;
}

// A game running on the bot, the song playing, the ball just past its fourth corner (half
// a second from the next): then `pause` is given in one frame. The bot stops, so that only
// the test taps from here on.
void RunThenPause(PlayWorld& w, const std::function<void(PlayWorld&)>& pause) {
  MUSICMANAGER::ins->LoadMusic(1);  // as the level card does before the game
  w.OpenAndLoad();
  w.input().autoplay = true;
  ASSERT_TRUE(w.RunUntil([] { return PlayWorld::game().countTap == 5; }));
  w.input().autoplay = false;
  ASSERT_TRUE(Song().isPlaying());
  pause(w);
  ASSERT_TRUE(w.ball().isPaused());
  w.Heard();
}

void PressP(PlayWorld& w) {
  w.PressKey(Key::P);
}

// The bot again once the game goes on: it plays the level to its end.
void WinFromHere(PlayWorld& w) {
  w.input().autoplay = true;
  ASSERT_TRUE(w.RunToEndScreen());
  EXPECT_TRUE(PlayState::ins->isWin);
  EXPECT_EQ(PlayState::ins->xPer, 15) << "every judged tap PERFECT, also after the pause";
}

struct PauseCase {
  const char* way;
  std::function<void(PlayWorld&)> give;
};

TEST(PausePanel, EachWayOfPausingHoldsTheBallAndTheSongAndShowsTheOverlay) {
  const PauseCase cases[] = {
      {"P", [](PlayWorld& w) { w.PressKey(Key::P); }},
      {"Escape", [](PlayWorld& w) { w.PressKey(Key::Escape); }},
      {"the window losing its focus",
       [](PlayWorld& w) {
         w.input().loseFocusNext = true;
         w.Step();
       }},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.way);
    PlayWorld w({kZigZag});
    RunThenPause(w, c.give);
    EXPECT_TRUE(Shown(w, "PauseOverlay"));
    EXPECT_TRUE(Song().paused());
    const Vec3 at = w.ball().gameObject().position();
    const std::optional<double> songAt = Song().PlaybackSeconds();
    w.input().tapNext = true;  // a tap on the overlay turns nothing
    w.Step(120);
    EXPECT_TRUE(w.ball().isPaused()) << "two seconds later, still paused";
    EXPECT_EQ(PlayWorld::game().countTap, 5);
    EXPECT_EQ(Flat(w.ball().gameObject().position()), Flat(at)) << "the ball holds";
    EXPECT_EQ(Song().PlaybackSeconds(), songAt) << "the song holds";
    EXPECT_FALSE(PlayState::ins->isDie);
    EXPECT_TRUE(Shown(w, "PauseOverlay"));
  }
}

// Resume by its button or by Escape or P again: the overlay goes, "3", "2" and "1" show a
// beat each with a click each, and at the count-in's end the ball and the song go on from
// where they stopped.
TEST(PausePanel, ResumeCountsInThreeBeatsThenTheGameGoesOnWhereItStopped) {
  struct ResumeCase {
    const char* way;
    std::function<void(PlayWorld&)> give;  // runs the frames of the resume
    bool atFrameEnd;  // a click resumes at its release, the end of its frame; a key at the start
    Sounds heard;     // at the resume itself
  };
  const ResumeCase cases[] = {
      {"the Resume button",
       [](PlayWorld& w) { w.Click("ButtonResume"); },
       true,
       {"click", "click"}},
      {"Escape", [](PlayWorld& w) { w.PressKey(Key::Escape); }, false, {"click"}},
      {"P", [](PlayWorld& w) { w.PressKey(Key::P); }, false, {"click"}},
  };
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.way);
    PlayWorld w({kZigZag});
    RunThenPause(w, PressP);
    w.Step(60);
    const Vec3 at = w.ball().gameObject().position();
    c.give(w);
    const double resumed = w.world().time().time - (c.atFrameEnd ? 0 : PlayWorld::kDt);
    EXPECT_FALSE(Shown(w, "PauseOverlay"));
    EXPECT_EQ(w.Heard(), c.heard) << "the button's click and the count-in's first";
    // The count-in, a number a beat, the ball and the song still held.
    for (const auto& [into, number] : {std::pair{0.25, "3"}, {0.75, "2"}, {1.25, "1"}}) {
      ASSERT_TRUE(w.RunUntil([&] { return w.world().time().time >= resumed + into; }));
      EXPECT_EQ(CountInShown(w), number) << into << " s into the count-in";
      EXPECT_EQ(Flat(w.ball().gameObject().position()), Flat(at));
      EXPECT_TRUE(Song().paused());
    }
    EXPECT_EQ(w.Heard(), (Sounds{"click", "click"})) << "a click on each later number";
    // Three beats after the resume the game goes on, from where it stood.
    ASSERT_TRUE(w.RunUntil([&] { return w.world().time().time >= resumed + kCountIn + 0.05; }));
    EXPECT_FALSE(w.ball().isPaused());
    EXPECT_EQ(CountInShown(w), "");
    EXPECT_FALSE(Shown(w, "PauseOverlay"));
    EXPECT_FALSE(Song().paused());
    const double ran = w.world().time().time - (resumed + kCountIn);
    EXPECT_NEAR(Apart(w.ball().gameObject().position(), at), kSpeed * ran, 0.5);
    WinFromHere(w);
  }
}

// Escape in the middle of the count-in takes it back: paused again, the overlay back, and
// nothing goes on when the count-in would have ended; a later resume counts in afresh.
TEST(PausePanel, EscapeDuringTheCountInPausesAgain) {
  PlayWorld w({kZigZag});
  RunThenPause(w, PressP);
  const Vec3 at = w.ball().gameObject().position();
  w.Click("ButtonResume");
  ASSERT_EQ(CountInShown(w), "3");
  w.Step(45);  // into the second beat
  ASSERT_EQ(CountInShown(w), "2");
  w.PressKey(Key::Escape);
  EXPECT_TRUE(w.ball().isPaused());
  EXPECT_TRUE(Shown(w, "PauseOverlay"));
  EXPECT_EQ(CountInShown(w), "");
  w.Step(120);  // well past the first count-in's end
  EXPECT_TRUE(w.ball().isPaused());
  EXPECT_TRUE(Song().paused());
  EXPECT_EQ(Flat(w.ball().gameObject().position()), Flat(at));

  w.PressKey(Key::P);
  const double resumed = w.world().time().time - PlayWorld::kDt;
  EXPECT_EQ(CountInShown(w), "3");
  ASSERT_TRUE(w.RunUntil([&] { return w.world().time().time >= resumed + kCountIn - 0.05; }));
  EXPECT_TRUE(w.ball().isPaused()) << "a whole count-in again";
  ASSERT_TRUE(w.RunUntil([&] { return w.world().time().time >= resumed + kCountIn + 0.05; }));
  EXPECT_FALSE(w.ball().isPaused());
  WinFromHere(w);
}

TEST(PausePanel, RestartPlaysTheLevelAgainFromItsStart) {
  PlayWorld w({kZigZag});
  RunThenPause(w, PressP);
  const Ref<GAMEPLAYMANAGER> before = GAMEPLAYMANAGER::ins;
  const int32_t losses = GAMEMANAGER::countLose;
  w.Click("ButtonRestart");
  EXPECT_EQ(w.Heard(), Sounds{"click"});
  EXPECT_FALSE(Song().isPlaying()) << "the song stops at once";
  ASSERT_TRUE(w.RunUntil([] { return PlayState::ins && PlayState::ins->isStartGame; }, 200));
  EXPECT_EQ(w.world().activeScene(), kGameplayScene);
  EXPECT_EQ(before.get(), nullptr) << "the scene was loaded anew";
  EXPECT_EQ(PlayWorld::game().countTap, 0);
  EXPECT_FALSE(w.ball().isPaused());
  EXPECT_FALSE(Shown(w, "PauseOverlay"));
  EXPECT_EQ(GAMEMANAGER::countLose, losses) << "a restart is no loss";
  EXPECT_FALSE(w.gm()->endGameShown());
  w.input().autoplay = true;
  ASSERT_TRUE(w.RunToEndScreen());
  EXPECT_TRUE(PlayState::ins->isWin);
  EXPECT_EQ(PlayState::ins->xPer, 15);
}

TEST(PausePanel, HomeLeavesTheGameForTheMenuWithTheSongStopped) {
  PlayWorld w({kZigZag});
  RunThenPause(w, PressP);
  const int32_t losses = GAMEMANAGER::countLose;
  w.Click("ButtonPauseHome");
  w.Step();
  EXPECT_EQ(w.Heard(), Sounds{"click"});
  EXPECT_EQ(w.world().activeScene(), kMenuScene);
  EXPECT_FALSE(Song().isPlaying());
  EXPECT_EQ(GAMEMANAGER::countLose, losses) << "leaving is no loss";
  EXPECT_EQ(w.Stored("Key Diamond"), 0) << "an unfinished game pays nothing";
}

}  // namespace
}  // namespace zb::play_test
