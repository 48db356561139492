#pragma once
// The count-in after a pause: "3", "2", "1" on the song's beat, then the game goes on.
#include <vector>

namespace zb {

inline constexpr int kCountInBeats = 3;

// The beat of a song from the gaps between its taps, in seconds: the gap that comes most
// often (to the nearest 10 ms; on a tie, the shorter), since most taps of a level fall a
// beat apart. Brought into 0.3 to 1 s by halving or doubling, so a level tapped on every
// other beat still counts in at a pace a player can follow. `fallback` with no usable gap.
double CountInBeat(const std::vector<double>& gapSeconds, double fallback);

}  // namespace zb
