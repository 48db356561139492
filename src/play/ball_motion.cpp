#include "play/ball_motion.h"

#include <utility>

#include "play/ball_picture.h"
#include "play/play_state.h"

namespace zb {

void BallMotion::Reset() {
  countCollider = angleRosMove = 0;
  fScaleJump = 1;
}

void BallMotion::RunTo(GameObject& ball, float speed, double runTime) {
  if (!(runTime > ranTo_)) return;
  straight_.Place(ball, speed, runTime);
  ranTo_ = runTime;
}

void BallMotion::Steer(GameObject& ball, char step) {
  angleRosMove = motion::TurnedHeading(angleRosMove, step);
  ball.SetEulerAngles(motion::HeadingEuler(angleRosMove));
  straight_.Begin(ball, ranTo_);  // the run goes on from here, on the new heading
}

Routine BallMotion::Jump(const Component& ball, const PlayState& game, const BallPicture& picture,
                         std::function<void()> fell, double tapTime) {
  // The steps are timed on the ball's own time, which stands still while the game is
  // paused: each wait adds the pauses so far, so a pause in the air moves every later step.
  const double tapOnBall = tapTime - game.pausedTotal;
  picture.StopAnim(false);
  // Rising: 1.1 ... 2.0; in the air (counted on the track) from the second step.
  for (int step = 0; step < 10; ++step) {
    if (const double at = tapOnBall + game.pausedTotal + (step + 1) * kJumpRiseStep;
        at > ball.time() + 1e-9)
      co_await WaitUntil{at};
    if (step == 1) countCollider += 1;
    fScaleJump += 0.1f;
    picture.Scale(fScaleJump);
  }
  // Falling: back to 1.0; the tenth step lands.
  for (int step = 0; step < 10; ++step) {
    if (const double at = tapOnBall + game.pausedTotal + kJumpFallStart + step * kJumpFallStep;
        at > ball.time() + 1e-9)
      co_await WaitUntil{at};
    if (step == 9 && LeaveLine() && fell) fell();
    fScaleJump -= 0.1f;
    picture.Scale(fScaleJump);
  }
  picture.StopAnim(true);
}

}  // namespace zb
