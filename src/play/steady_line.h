#pragma once
// SteadyLine: for players who tap by ear. Without it the ball turns where it is at a tap, so
// an early or late tap shifts the rest of the run. With it, the run after a judged tap goes
// on along the corner's own line, as if the tap had come with the ball at the corner, and the
// ball's look eases onto that line from where the tap found it over kEaseSeconds (the ball
// itself, which the track's contacts and the next tap's verdict go by, is on the line at
// once; after an early turn it first runs on to the corner, see BallMotion::Steer): each
// verdict is that tap's own. Units: world units and run seconds; headings in degrees
// (motion rule).
#include "platform/math.h"

namespace zb {

class SteadyLine {
 public:
  static constexpr double kEaseSeconds = 0.25;

  // How far a ball at `ball` running on heading `headingIn` still has to go to `node`
  // (negative: it has passed it).
  static float Ahead(Vec3 ball, Vec3 node, int headingIn);

  // A judged tap at run time `runTime` found the ball at `ball`, running on heading
  // `headingIn`, and turned it to `headingOut`; `node` is the tap's corner. Returns where the
  // straight after the tap starts at `runTime`: on the line through the corner along the new
  // heading, as far before (or past) the corner as the ball was along its old heading.
  Vec3 Tap(Vec3 ball, Vec3 node, int headingIn, int headingOut, double runTime);
  // What is still to be added to the ball's look on that line at `runTime`: the whole offset
  // at the tap, none from kEaseSeconds after it (smoothly in between).
  Vec3 OffsetAt(double runTime) const;

 private:
  Vec3 offset_{};
  double from_ = 0;
};

}  // namespace zb
