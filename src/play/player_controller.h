#pragma once
// PlayerController: the ball. It starts with the first tap and the song, runs at the
// level's speed, turns or jumps at each tap and judges each tap against its corner node.
// Its trigger contacts with the track decide death ("line" pieces left behind) and victory
// (a "lineout" piece touched after more than 10 taps).
//
// Units: world units and seconds; headings in whole degrees (counter-clockwise, 0 along +y).
// Fields marked "scene" are wired by the play scene before the ball wakes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/particle_effect.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/sprite.h"
#include "platform/ui.h"
#include "play/play_state.h"
#include "play/steady_line.h"
#include "track/motion_rule.h"

namespace zb {

struct InfoDataLevel;
class PlayerCharController;

class PlayerController : public Component {
  ZB_COMPONENT(PlayerController)
 public:
  // The ball of the current play scene (record-if-empty).
  static Ref<PlayerController> ins;
  // Scene: the game this ball plays: its taps are judged and counted into it, and its run,
  // death and victory are the game's (isRunNow, isDie, isWin).
  Ref<PlayState> state;
  const InfoDataLevel* infoDataLevel = nullptr;        // the level played; taken at scene start
  Ref<Sprite> sprStarOne, sprStarTwo, sprStarThree;    // scene: lit white (1, 1, 1, 1)
  int32_t countTap = 0;                                // taps consumed
  std::vector<Ref<ParticleEffect>> listEffTapPer;      // scene: PERFECT bursts
  std::vector<Ref<ParticleEffect>> listEffTapDefault;  // scene: bursts of other verdicts
  std::vector<Ref<GameObject>> listDotFly;             // scene: flying dots (DotFly on each)
  Ref<ParticleEffect> TapStar;                         // scene: the burst of the star taps
  Ref<ParticleEffect> EffParWin, EffParDie;            // scene: victory and death bursts
  Ref<ParticleEffect> EffNextBG;                       // scene: burst at a background change
  // The progress marker beside the progress bar; the flying dots streak to it.
  Ref<GameObject> DotMove;
  int32_t countCollider = 0;      // "line" pieces the ball is inside, +1 while in the air
  int32_t angleRosMove = 0;       // heading, never wrapped
  Ref<ClippedSprite> TimeLineOn;  // scene: the progress bar fill (fills upward)
  float fScaleJump = 1;
  int32_t idDotFly = 0, idEffPer = 0, idEffDefault = 0;
  float runBar = 0;
  Vec3 vtWin{};
  bool ischeckDie = false;
  float dieScale = 1;
  float dieRos = 0;

  // Scene: the plain ball picture, shown when no character could be loaded; the jump and
  // death steps scale it in the character's place.
  Ref<Sprite> sprBall;
  // Scene: the pause button in the corner of play. A press on it pauses the game at its
  // moment, as Escape does, and is never the ball's tap.
  Ref<Button> btnPause;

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
  void PlayMoving(double pressTime);
  void CheckTap();
  void DotMoving();
  void NextBG();
  void ShakeTapPer(Vec3 position);
  void ShakeTapDefault(Vec3 position);
  void SpawnDotFly(Vec3 position);

  void ShakeEffWin();
  void ShowAdsWin();
  void ShowADSLose();

  // The position of the corner node that the next judged tap is measured against, and
  // whether there is one (the start tap and taps past the map have none).
  bool NextNode(Vec3& node) const;

  // Times for the run report: when the die sound played / the end screen was asked for
  // (game time, seconds; negative before).
  double dieSoundTime() const { return dieSoundTime_; }
  // The run's clock (the game's): seconds since the start tap, following the song while it
  // plays. A ball wired to no game reads a clock that never started.
  const RunClock& runClock() const;

  // When the jump's steps come, in seconds after its tap: the moments a jump took at 60
  // frames a second, when each of its waits was a frame or more. The ball counts as on the
  // track from the second rising step to the tenth falling step (the landing).
  static constexpr double kJumpRiseStep = 1.0 / 60;    // rising step k at (k + 1) steps
  static constexpr double kJumpFallStart = 15.0 / 60;  // the first falling step
  static constexpr double kJumpFallStep = 2.0 / 60;    // between falling steps
  static constexpr double kJumpLanding = kJumpFallStart + 9 * kJumpFallStep;  // 0.55 s

 private:
  Routine Jump(double tapTime);
  // Ends the pause at `at` in this frame (the run clock and the song go on from there).
  void FinishPause(double at, double frameEnd);
  // Moves the ball along its heading to run time `runTime` (never back).
  void RunTo(double runTime);
  // With the steady line: the ball's look at its eased offset from the line at `runTime`.
  void ShowSteadyOffset(double runTime);
  // The run time the song's position stands for now, while the song of this run plays.
  std::optional<double> SongRunTime() const;
  Routine DieRos();
  Routine SetActiveLineFalse(Ref<GameObject> obj);
  void Burst(std::vector<Ref<ParticleEffect>>& pool, int32_t& index, Vec3 position);
  bool IsStarTap() const;

  // The character's steps, or the plain ball's when no character was loaded.
  void CharStopAnim(bool run);
  void CharScale(float s);
  void CharScaleShadow(float s);
  void CharRotate(float a);

  double dieSoundTime_ = -1;
  double ranTo_ = 0;                        // the run time the ball's position stands for
  motion::StraightRun straight_;            // the straight the ball is on
  bool steadyLine_ = false;                 // the run's comfort choice, taken at Start
  SteadyLine steady_;                       // with it: the ease onto the corner's line
  bool songStarted_ = false;                // the start tap started the song
  double songRunOffset_ = 0;                // run time = song position + this (the audio offset)
  mutable std::optional<double> songBeat_;  // worked out once the map is there
};

}  // namespace zb
