#include "play/ball_motion.h"

#include <cmath>
#include <utility>

#include "play/ball_picture.h"
#include "play/play_state.h"

namespace zb {

void BallMotion::Reset() {
  countCollider = angleRosMove = 0;
  fScaleJump = 1;
  steady_ = {};
  running_ = 0;
  waitingTurn_.reset();
}

void BallMotion::RunTo(GameObject& ball, float speed, double runTime) {
  if (!(runTime > ranTo_)) return;
  // An early turn is taken at its corner's moment, wherever the frame ends.
  if (waitingTurn_ && waitingTurn_->at <= runTime) TakeWaitingTurn(ball, speed);
  straight_.Place(ball, speed, runTime);
  ranTo_ = runTime;
  if (steadyLine) ShowSteadyOffset(ball, runTime);
}

// The ball runs on the corner's line; only its look (the children: the plain ball, the
// character) eases onto it, so the next tap is judged from the line.
void BallMotion::ShowSteadyOffset(GameObject& ball, double runTime) {
  const Vec3 offset = steady_.OffsetAt(runTime);
  const double h = -running_ * M_PI / 180;  // the world offset in the ball's own axes
  const Vec3 local{static_cast<float>(offset.x * std::cos(h) - offset.y * std::sin(h)),
                   static_cast<float>(offset.x * std::sin(h) + offset.y * std::cos(h)), 0};
  for (int i = 0; i < ball.childCount(); ++i) {
    GameObject* part = ball.GetChild(i);
    part->SetLocalPosition({local.x, local.y, part->localPosition().z});
  }
}

void BallMotion::PlaceAt(GameObject& ball, int32_t heading, double runTime) {
  angleRosMove = running_ = heading;
  waitingTurn_.reset();
  fScaleJump = 1;
  ball.SetEulerAngles(motion::HeadingEuler(angleRosMove));
  ranTo_ = runTime;
  straight_.Begin(ball, runTime);
}

void BallMotion::Steer(GameObject& ball, char step, float speed, const Vec3* corner) {
  if (waitingTurn_) {
    // A tap before the last one's corner came: that turn first, then this tap from where
    // the ball stands on its new straight.
    const double tapAt = ranTo_;
    TakeWaitingTurn(ball, speed);
    straight_.Place(ball, speed, tapAt);
  }
  const int32_t headingIn = angleRosMove;
  angleRosMove = motion::TurnedHeading(angleRosMove, step);
  if (!steadyLine || !corner) {
    running_ = angleRosMove;
    ball.SetEulerAngles(motion::HeadingEuler(running_));
    straight_.Begin(ball, ranTo_);  // the run goes on from here, on the new heading
    return;
  }
  // Early on a turn: the ball's line beyond the corner is not the track (past a turn
  // neither piece is there), so it runs on to the corner and turns there.
  const float ahead = SteadyLine::Ahead(ball.position(), *corner, headingIn);
  if (angleRosMove != headingIn && ahead > 0 && speed > 0) {
    waitingTurn_ = WaitingTurn{*corner, headingIn, angleRosMove, ranTo_ + ahead / speed};
    return;
  }
  TurnOnto(ball, *corner, headingIn, angleRosMove, ranTo_);
}

void BallMotion::TurnOnto(GameObject& ball, Vec3 corner, int32_t headingIn, int32_t heading,
                          double runTime) {
  running_ = heading;
  ball.SetEulerAngles(motion::HeadingEuler(running_));
  straight_.BeginAt(steady_.Tap(ball.position(), corner, headingIn, heading, runTime), runTime);
}

void BallMotion::TakeWaitingTurn(GameObject& ball, float speed) {
  const WaitingTurn turn = *waitingTurn_;
  waitingTurn_.reset();
  straight_.Place(ball, speed, turn.at);  // at the corner, on the old line
  TurnOnto(ball, turn.corner, turn.headingIn, turn.heading, turn.at);
}

Routine BallMotion::Jump(const Component& ball, const PlayState& game, const BallPicture& picture,
                         std::function<void()> fell, double tapTime) {
  // The steps are timed on the ball's own time, which stands still while the game is
  // paused: each wait adds the pauses so far, so a pause in the air moves every later step.
  const double tapOnBall = tapTime - game.pausedTotal;
  // The steps are in the song's time: a slowed practice stretches the jump as it slows the
  // ball, so the ball lands where it would at full speed.
  const double stretch = game.rate > 0 ? 1.0 / game.rate : 1.0;
  picture.StopAnim(false);
  // Rising: 1.1 ... 2.0; in the air (counted on the track) from the second step.
  for (int step = 0; step < 10; ++step) {
    if (const double at = tapOnBall + game.pausedTotal + (step + 1) * kJumpRiseStep * stretch;
        at > ball.time() + 1e-9)
      co_await WaitUntil{at};
    if (step == 1) countCollider += 1;
    fScaleJump += 0.1f;
    picture.Scale(fScaleJump);
  }
  // Falling: back to 1.0; the tenth step lands.
  for (int step = 0; step < 10; ++step) {
    if (const double at = tapOnBall + game.pausedTotal +
                          (kJumpFallStart + step * kJumpFallStep) * stretch;
        at > ball.time() + 1e-9)
      co_await WaitUntil{at};
    if (step == 9 && LeaveLine() && fell) fell();
    fScaleJump -= 0.1f;
    picture.Scale(fScaleJump);
  }
  picture.StopAnim(true);
}

}  // namespace zb
