#pragma once
// PlayerController: the ball. It starts with the first tap and the song, runs at the
// level's speed, turns or jumps at each tap and judges each tap against its corner node.
// Its trigger contacts with the track decide death ("line" pieces left behind) and victory
// (a "lineout" piece touched after more than 10 taps).
//
// It owns the parts that do the work and reads a tap's way through them in one place
// (PlayMoving): the game's clock (PlayState), the ball on the track (BallMotion), the
// verdict and the score (TapJudge), what the player sees and hears of it (BallEffects), and
// the ball's picture (BallPicture). The pause is timed here, to the moment of its press, and
// held by the game (PlayState::Pause).
//
// Units: world units and seconds; headings in whole degrees (counter-clockwise, 0 along +y).
// Fields marked "scene" are wired by the play scene before the ball wakes.
#include <optional>
#include <vector>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "play/ball_effects.h"
#include "play/ball_motion.h"
#include "play/ball_picture.h"
#include "play/play_state.h"
#include "play/practice_laps.h"

namespace zb {

struct InfoDataLevel;
class GAMEPLAYMANAGER;

class PlayerController : public Component {
  ZB_COMPONENT(PlayerController)
 public:
  // The ball of the current play scene (record-if-empty).
  static Ref<PlayerController> ins;
  // Scene: the game this ball plays: its taps are judged and counted into it, and its run,
  // death and victory are the game's (isRunNow, isDie, isWin).
  Ref<PlayState> state;
  // Scene: the manager whose end screen the ball opens when the game is over.
  Ref<GAMEPLAYMANAGER> gameplay;
  const InfoDataLevel* infoDataLevel = nullptr;  // the level played; taken at scene start

  BallMotion motion;    // the ball on the track and its jump
  BallEffects effects;  // scene: its pools, the progress bar, the verdict and hit-error bar
  BallPicture picture;  // scene: the plain ball picture
  PracticeLaps practice;  // the laps of a practice (the game's practice set), else idle

  Vec3 vtWin{};  // where the ball comes to rest after victory
  bool ischeckDie = false;
  float dieScale = 1;
  float dieRos = 0;

  // Scene: the pause button in the corner of play. A press on it pauses the game at its
  // moment, as Escape does, and is never the ball's tap.
  Ref<Button> btnPause;
  // Scene: the practice strip's press areas; a press on one is never the ball's tap.
  std::vector<Ref<Button>> practiceButtons;

  // The named methods "ShakeEffWin", "ShowAdsWin" and "ShowADSLose".
  PlayerController();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

  // Kills the ball: at most once a game, never after victory. Also called by the jump.
  void Die();

  // --- pause ---
  // Escape or P (gamepad Start comes as Escape) pressed during play, or the window lost
  // its focus: the game pauses at that moment.
  static bool IsPausePress(const PressEvent& press);
  // A press of the pointer on the pause button (where the pointer went down this frame).
  bool OnPauseButton(const PressEvent& press) const;
  bool OnPracticeButton(const PressEvent& press) const;
  // The game can pause now: taps count (the ball waits for its start tap or runs) and it
  // is neither over nor paused already.
  bool CanPause() const;
  // Pauses at game time `at` of this frame: the ball stops there, the run clock and the
  // song hold, and the ball's waiting steps (a jump in the air) hold with them. Taps are
  // not taken until the pause ends.
  void Pause(double at);
  // Ends the pause at game time `at` (now or in a later frame; the count-in's end): from
  // that moment the run clock, the song and the held steps go on exactly where they
  // stopped, and taps count again. Another call moves the moment; a moment that has not
  // come yet can be taken back by Pause.
  void ResumeAt(double at);
  bool isPaused() const { return state && state->paused; }
  // The game time the current pause began at.
  double pausedAt() const { return state ? state->pausedAt : 0; }
  // The moment a pause will end, when one is set.
  std::optional<double> resumeAt() const {
    return state ? state->resumeAt : std::optional<double>();
  }
  // The beat of the level's song, in seconds, worked out from the gaps between its corners
  // (the count-in after a pause counts on it).
  double SongBeatSeconds() const;

  // The frame's steps, public for tests. PlayMoving handles one tap that happened at game
  // time `pressTime` (within this frame's span), the ball already moved to that moment.
  // CheckTap judges the game's next tap where the ball stands and shows its verdict.
  void PlayMoving(double pressTime);
  void CheckTap();

  void ShakeEffWin();
  void ShowAdsWin();
  void ShowADSLose();

  // The taps the ball has taken this game (the game's), 0 with no game.
  int32_t countTap() const { return state ? state->countTap : 0; }
  // The position of the corner node that the next judged tap is measured against, and
  // whether there is one (the start tap and taps past the map have none).
  bool NextNode(Vec3& node) const;

  // A practice's keys (Left / Right the rate, Up / Down the start, Escape leaves), handled at
  // once; false for any other press.
  bool PracticeKey(const PressEvent& press, double frameEnd);

  // Times for the run report: when the die sound played (game time, seconds; negative
  // before).
  double dieSoundTime() const { return dieSoundTime_; }
  // The run's clock (the game's): seconds since the start tap, following the song while it
  // plays. A ball wired to no game reads a clock that never started.
  const RunClock& runClock() const;

 private:
  // Ends the pause at `at` in this frame (the run clock and the song go on from there).
  void FinishPause(double at, double frameEnd);
  // Moves the ball along its heading to run time `runTime` (never back).
  void RunTo(double runTime);
  // Switches on the track about ten taps ahead of the ball.
  void UncoverTrack();
  void ShowEndGame();
  void ShowInterstitialThenEndGame();
  Routine DieRos();
  Routine SetActiveLineFalse(Ref<GameObject> obj);

  double dieSoundTime_ = -1;
  mutable std::optional<double> songBeat_;  // worked out once the map is there
};

}  // namespace zb
