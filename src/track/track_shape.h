#pragma once
// The shape of the track (shared by the composer and the song import) the track builder will lay
// from a level string and its tap times, and the choice of turns that keeps it from touching
// itself.
//
// The ball starts at the origin heading 0 (along +y) and runs at `speed` world units per
// second in direction (-sin h, cos h), h in degrees. It turns by the game's own motion rule
// (track/motion_rule.h): '1' turns it by +45, '2' by -45, '3' jumps and keeps the heading.
// Node k is where the ball is at tap k; the last straight ends where the ball is at the end
// time.
#include <optional>
#include <string>
#include <vector>

#include "track/seeded_rng.h"

namespace zb::track_shape {

struct Point {
  double x = 0, y = 0;
};

inline constexpr double kTrackWidth = 160;  // world units across a straight
inline constexpr double kClearance = 200;   // closest two far-apart straights may come
inline constexpr double kMaxHeading = 90;   // degrees either side of straight up

// Nodes 0..N-1 (one per tap, node 0 at the origin) and the end point: N+1 points.
// `times` are seconds since the start tap (times[0] == 0), `level` has one character per tap.
std::vector<Point> TrackNodes(const std::vector<double>& times, double endTime,
                              const std::string& level, double speed);

// Shortest distance between segments ab and cd.
double SegmentDistance(Point a, Point b, Point c, Point d);

// Index of the first straight that comes too close to an earlier one, or -1 if none does.
// Straight k runs from nodes[k] to nodes[k+1]. Centre lines must keep kClearance apart, except
// that two straights running within a right angle of each other and joined by a short stretch
// of track need only stay half that stretch apart (they meet at corners, as a zig-zag does).
int FirstTouchingStraight(const std::vector<Point>& nodes);

// Chooses the turn for every tap after the start: '1'/'2', or '3' at taps where `jumpOk` is
// set (never two jumps in a row), zig-zagging so the heading stays within +-kMaxHeading and
// no straight touches another. Returns the level string ("0" + one character per later tap),
// or nullopt when no such track exists for these times.
std::optional<std::string> ChooseTurns(const std::vector<double>& times, double endTime,
                                       const std::vector<bool>& jumpOk, double speed, Rng& rng);

}  // namespace zb::track_shape
