#pragma once
// The composer lays its tracks with the game's own track-shape rules (track/track_shape.h).
#include "rng.h"
#include "track/track_shape.h"

namespace zb::compose {
using track_shape::ChooseTurns;
using track_shape::FirstTouchingStraight;
using track_shape::kClearance;
using track_shape::kMaxHeading;
using track_shape::kTrackWidth;
using track_shape::Point;
using track_shape::SegmentDistance;
using track_shape::TrackNodes;
}  // namespace zb::compose
