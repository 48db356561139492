#pragma once
// The one motion rule that the track builder lays maps by and the ball runs by, so that
// maps and play cannot drift apart: the heading turns in 45-degree steps (never wrapped),
// an object with heading h faces (-sin h, cos h), and it runs at its speed along its own up
// axis.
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

// A run along straights: the object stands at the start of its straight plus speed x the
// time it has run on it, along its own up axis. Worked out from the straight's start each
// time (in double) rather than summed frame by frame, so a run of a million short frames
// lands where one of a thousand long ones does: the track builder lays a corner at the
// moment of a tap, and the ball reaches it at that same moment.
class StraightRun {
 public:
  // A new straight from where the object stands now, at run time `runTime` (seconds).
  void Begin(const GameObject& object, double runTime) {
    start_ = object.position();
    startTime_ = runTime;
  }
  // A new straight from `start` at run time `runTime` (the object's heading as it is).
  void BeginAt(Vec3 start, double runTime) {
    start_ = start;
    startTime_ = runTime;
  }
  // Places the object at run time `runTime` on its current straight.
  void Place(GameObject& object, double speed, double runTime) const {
    const Vec3 up = object.up();
    const double along = speed * (runTime - startTime_);
    object.SetPosition({static_cast<float>(start_.x + up.x * along),
                        static_cast<float>(start_.y + up.y * along),
                        static_cast<float>(start_.z + up.z * along)});
  }

 private:
  Vec3 start_{};
  double startTime_ = 0;
};

}  // namespace zb::motion
