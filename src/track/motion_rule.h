#pragma once
// The one motion rule that the track builder lays maps by and the ball runs by, so that
// maps and play cannot drift apart: the heading turns in 45-degree steps (never wrapped),
// an object with heading h faces (-sin h, cos h), and each frame it advances speed x dt
// along its own up axis.
#include "platform/game_object.h"
#include "platform/math.h"

namespace zb::motion {

inline constexpr int kTurnDegrees = 45;

// The heading after a left ('1') or right ('2') turn; any other step keeps it.
inline int TurnedHeading(int heading, char step) {
  if (step == '1') return heading + kTurnDegrees;
  if (step == '2') return heading - kTurnDegrees;
  return heading;
}

// The rotation of an object with this heading.
inline Vec3 HeadingEuler(int heading) {
  return {0, 0, static_cast<float>(heading)};
}

// One frame's advance along the object's own up axis: speed (world units a second) x dt.
inline void Advance(GameObject& object, float speed, float dt) {
  object.Translate({0, speed * dt, 0});
}

}  // namespace zb::motion
