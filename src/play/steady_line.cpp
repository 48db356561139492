/*
 * Tap stores the gap between the ball and its new line with the tap's time, and OffsetAt shrinks
 * that gap from those two fields alone, so a second Tap drops whatever was left of the first ease.
 */
#include "play/steady_line.h"

#include <cmath>

namespace zb {
namespace {

// The way an object with heading `degrees` faces: (-sin h, cos h).
Vec3 Facing(int degrees) {
  const double h = degrees * M_PI / 180;
  return {static_cast<float>(-std::sin(h)), static_cast<float>(std::cos(h)), 0};
}

}  // namespace

float SteadyLine::Ahead(Vec3 ball, Vec3 node, int headingIn) {
  const Vec3 in = Facing(headingIn);
  return (node.x - ball.x) * in.x + (node.y - ball.y) * in.y;
}

Vec3 SteadyLine::Tap(Vec3 ball, Vec3 node, int headingIn, int headingOut, double runTime) {
  const Vec3 out = Facing(headingOut);
  const float ahead = Ahead(ball, node, headingIn);
  // Ball (0, 8), node (0, 10), headings 0 to 90: ahead is 2 and start is (2, 10).
  const Vec3 start{node.x - out.x * ahead, node.y - out.y * ahead, ball.z};
  offset_ = ball - start;
  from_ = runTime;
  return start;
}

Vec3 SteadyLine::OffsetAt(double runTime) const {
  const double share = (runTime - from_) / kEaseSeconds;
  if (share >= 1) return {};
  const double s = share <= 0 ? 0 : share;
  const float left = static_cast<float>(1 - s * s * (3 - 2 * s));  // smoothstep, eased
  return offset_ * left;
}

}  // namespace zb
