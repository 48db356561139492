#pragma once
// BallMotion: the ball on the track. It runs the ball along its heading at the level's speed
// (the motion rule the track builder lays the map with), turns it at a turn tap, lifts it
// over a gap in a jump, and counts the "line" pieces under it, so the ball knows when it has
// left the track.
//
// Units: world units and seconds; headings in whole degrees (counter-clockwise, 0 along +y).
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/routine.h"
#include "play/steady_line.h"
#include "track/motion_rule.h"

namespace zb {

class BallPicture;
class PlayState;

class BallMotion {
 public:
  int32_t angleRosMove = 0;   // heading, never wrapped
  int32_t countCollider = 0;  // "line" pieces the ball is inside, +1 while in the air
  float fScaleJump = 1;       // the ball's size in a jump (1 on the track)
  bool steadyLine = false;    // the run's comfort choice: after a tap, on the corner's line

  // When the jump's steps come, in seconds after its tap: the moments a jump took at 60
  // frames a second, when each of its waits was a frame or more. The ball counts as on the
  // track from the second rising step to the tenth falling step (the landing).
  static constexpr double kJumpRiseStep = 1.0 / 60;    // rising step k at (k + 1) steps
  static constexpr double kJumpFallStart = 15.0 / 60;  // the first falling step
  static constexpr double kJumpFallStep = 2.0 / 60;    // between falling steps
  static constexpr double kJumpLanding = kJumpFallStart + 9 * kJumpFallStep;  // 0.55 s

  // A new game: on the track, heading 0, not in the air.
  void Reset();

  // --- running ---
  // The start tap: the run begins at run time 0 from where the ball stands.
  void StartRun() { ranTo_ = 0; }
  // A practice lap: the ball stands at `ball`'s place on heading `heading` at run time
  // `runTime`, and runs on from there.
  void PlaceAt(GameObject& ball, int32_t heading, double runTime);
  // Moves the ball along its heading to run time `runTime` at `speed` (never back).
  void RunTo(GameObject& ball, float speed, double runTime);
  // The tap's step of the level's line ('1', '2' turn; others keep the heading): the ball
  // faces its heading and runs on from here. With the steady line and `corner`, the tap's
  // corner, the run goes on along the corner's line as if the tap had come with the ball at
  // the corner: a late tap (or a jump) at once, from the corner's line as far past the corner
  // as the ball is; an early turn when the ball, running on at `speed`, reaches the corner
  // (until then it runs on its old line, on the track). A turn still waiting for its corner
  // is taken first.
  void Steer(GameObject& ball, char step, float speed = 0, const Vec3* corner = nullptr);

  // --- the track under the ball ---
  void EnterLine() { countCollider += 1; }
  // A "line" piece left; true when no piece is left under the ball (it falls).
  bool LeaveLine() { return --countCollider <= 0; }

  // --- the jump ---
  // The jump of a tap at game time `tapTime`, as a routine of the ball (`ball` gives its
  // time). Each step waits for its own moment after the tap (steps whose moments a long
  // frame has already passed come in that frame), so the jump lands at the same moment at
  // any frame rate; a pause of `game` in the air moves every later step. `fell` is called
  // when the ball lands beside the track.
  Routine Jump(const Component& ball, const PlayState& game, const BallPicture& picture,
               std::function<void()> fell, double tapTime);
  bool inTheAir() const { return fScaleJump > 1.0f; }

 private:
  // With the steady line: the ball's look at its eased offset from the line at `runTime`.
  void ShowSteadyOffset(GameObject& ball, double runTime);
  // The ball faces `heading` and its straight goes on from the steady line through `corner`
  // at run time `runTime`, the ball standing where it is at that moment.
  void TurnOnto(GameObject& ball, Vec3 corner, int32_t headingIn, int32_t heading, double runTime);
  // The early turn that waits for its corner, taken at its own run time (the ball placed
  // there on its old line, then on its new straight); the ball's position is left at that
  // run time.
  void TakeWaitingTurn(GameObject& ball, float speed);

  // An early tap's turn with the steady line: at run time `at` the ball reaches `corner`
  // and turns from `headingIn` to `heading`.
  struct WaitingTurn {
    Vec3 corner;
    int32_t headingIn = 0, heading = 0;
    double at = 0;
  };

  double ranTo_ = 0;              // the run time the ball's position stands for
  int32_t running_ = 0;           // the heading the ball runs on (its face), angleRosMove but
                                  // for an early turn waiting for its corner
  std::optional<WaitingTurn> waitingTurn_;
  motion::StraightRun straight_;  // the straight the ball is on
  SteadyLine steady_;             // with the steady line: the ease onto the corner's line
};

}  // namespace zb
