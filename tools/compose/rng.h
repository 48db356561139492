#pragma once
// The composer draws from the game's seeded generator (track/seeded_rng.h).
#include "track/seeded_rng.h"

namespace zb::compose {
using zb::Rng;
}  // namespace zb::compose
