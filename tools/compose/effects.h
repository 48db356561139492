#pragma once
// The game's short sound effects, written as tiny scores and rendered like the songs.
#include <string>
#include <vector>

#include "score.h"

namespace zb::compose {

struct EffectScore {
  std::string name;  // file name without extension: "Click", "BuySong", ...
  Song song;
};

// Click, BuySong, Play, Die, Win, EndGame.
std::vector<EffectScore> EffectScores();

}  // namespace zb::compose
