#pragma once
// PlayState: one game in play. The play scene makes one on its manager object when it is
// built, and it goes with the scene; the ball, the end screen and the run report are handed
// it (Ref) when the scene is wired, and read and write the game through it. A new game (a
// replay, a restart) is a new scene and so starts from a fresh one.
//
// It holds the game's run (the start, the ball running, death, victory), its run clock and
// pause, the track it runs on, the game's score: the judged taps, the stars and the perfect
// percentage of the end screen. The judge that turns a tap's distance from its corner into a
// verdict is pure (Judge), so the hit-error bar and tests use the same limits.
#include <cstdint>
#include <optional>
#include <vector>

#include "data/practice_request.h"
#include "platform/component.h"
#include "platform/ref.h"
#include "play/judge.h"
#include "play/run_accuracy.h"
#include "track/run_clock.h"

namespace zb {

class GameObject;
class MapManager;

class PlayState : public Component {
  ZB_COMPONENT(PlayState)
 public:
  // The game of the play scene last built (the latest to wake); empty with no play scene.
  // For readers that are not wired to the scene (tests, tools).
  static Ref<PlayState> ins;

  // --- the run (the ball's flags, false until the ball sets them) ---
  bool isStartGame = false;  // taps count: the start-up is over, no death and no victory yet
  bool isRunNow = false;     // the ball is running (first tap on, until death or victory)
  bool isWin = false;
  bool isDie = false;
  // A background change is asked for (the ball, every fifth tap); the background takes it
  // and clears it when the change ends.
  bool isConvertBG = false;

  // --- the run's clock, the song and the pause ---
  // The ball asks for them at the moment of its press (PlayerController::Pause); the game
  // holds its clock and its song there, and lets them go on where they stopped.
  RunClock runClock;  // seconds since the start tap, following the song while it plays
  bool paused = false;
  double pausedAt = 0;             // game time the current pause began at
  double pausedTotal = 0;          // game time spent paused this game, seconds
  std::optional<double> resumeAt;  // the moment the pause ends, when one is set

  // --- practice ---
  // The span and rate practised, resolved (from, to and the rate all set); empty in a game.
  // A practice pays nothing: no end screen, no diamonds, stars or percent stored.
  std::optional<PracticeRequest> practice;
  // The song's rate: run seconds per second of game time (1 but in a slowed practice). The
  // ball's time stays the song's clock, so at 0.5 it runs at half its speed.
  double rate = 1;
  // A practice lap's song from song second `songSeconds` (negative: held back that long) at
  // the game's rate, shifted by the audio offset as the start tap's is; the run clock starts
  // apart (StartLapRun), when the count-in is over.
  void StartPracticeSong(double songSeconds);
  // The lap's run from game time `at` of the frame ending at `frameEnd`, reading `runTime`
  // there; the ball runs.
  void StartLapRun(double at, double frameEnd, double runTime);
  // The run time lies this far ahead of the song's position (the audio offset), seconds.
  double songRunOffset() const { return songRunOffset_; }

  // The start tap at game time `pressTime` of the frame ending at `frameEnd`: the song starts
  // (shifted by the player's audio offset) and the run clock with it; the ball runs.
  void StartRun(double pressTime, double frameEnd);
  // The run time the song's position stands for now, while the song of this run plays and
  // the run follows it.
  std::optional<double> SongRunTime() const;
  // Holds the game at game time `at`: the run clock and the song stop there.
  void Pause(double at);
  // Sets the moment the pause ends (never before it began); a pause only.
  void ResumeAt(double at);
  // Ends the pause at `at` in the frame ending at `frameEnd`: the run clock and the song go
  // on from where they stopped. Returns how long the game was held, in seconds.
  double EndPause(double at, double frameEnd);

  // --- the track: the loaded map's corner folder (child 0), line folder (child 1), counts ---
  Ref<GameObject> FolderConner;
  Ref<GameObject> FolderLine;
  Ref<MapManager> M2;

  // The game is over and its end screen has been asked for (shown once a game: a second
  // request, from the ad manager's hook or the ball, pays no diamonds twice).
  bool endGameShown = false;

  // --- taps and score ---
  int32_t countTap = 0;  // taps the ball has taken this game, the start tap included
  int32_t xPer = 0;      // PERFECT taps
  int32_t xGre = 0;      // GREAT taps
  int32_t xGoo = 0;      // GOOD taps
  int32_t iStar = 0;     // stars, 0 to 3
  // Every judged tap's verdict and error, and the corner the ball fell at: the results.
  RunAccuracy accuracy;
  // Set by the end screen: this game now heads its level's records (the level's first game
  // does too), and it beat an earlier best.
  bool bestOfLevel = false;
  bool beatBest = false;

  // --- the game's taps, as a replay gives them back (app/best_run.h) ---
  // On a replay's run clock a tap is judged where it was, whatever the frames: the start tap
  // by its wait after the scene was built (game seconds, pauses left out), every later tap by
  // its run time.
  double builtAt = 0;                  // game time the play scene was built
  std::optional<double> startTapWait;  // set by the start tap
  std::vector<double> tapRunTimes;     // the later taps, in order
  // A kept game played again for the player to watch: its end screen shows the results and
  // keeps nothing (no diamonds, no record, no best).
  bool watched = false;
  // Notes the tap the ball takes at game time `pressTime`, before it is handled.
  void NoteTap(double pressTime);

  // Counts a judged tap; returns how many of its verdict this game has now (0 for a miss).
  int32_t Count(Verdict verdict);

  // The perfect percentage and diamonds of the end screen, in 32-bit floats as shown.
  static int32_t PerfectPercent(int32_t xPer, int32_t numNodeAll);
  static int32_t DiamondsWon(int32_t xPer, int32_t xGre);
  int32_t PerfectPercent(int32_t numNodeAll) const { return PerfectPercent(xPer, numNodeAll); }
  int32_t DiamondsWon() const { return DiamondsWon(xPer, xGre); }

  void Awake() override;

 private:
  bool songStarted_ = false;  // the start tap started the song
  double songRunOffset_ = 0;  // run time = song position + this (the audio offset)
};

}  // namespace zb
