#pragma once
// For games of the shipped levels played headless with exactly timed taps: the run's
// options, the tap lists the maps were laid from, the moment the scripted games tap to
// start, and a game's verdicts as one line.
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/play_report.h"

namespace zb {

// The game accepts taps well before this game time at every frame rate: the start tap of
// the scripted games comes here, the same moment at every frame rate.
inline constexpr double kStartTap = 9.0;

// A headless game of level `level` at `dt` seconds a frame, on a store of its own in memory,
// without ads, with a fixed seed.
inline Options ShippedLevelOptions(int level, double dt) {
  Options o;
  o.headless = true;
  o.play = level;
  o.noAds = true;
  o.memoryStore = true;
  o.seed = 7;
  o.dt = dt;
  return o;
}

// The tap list a level's map was laid from: seconds from the start tap, one per tap.
inline std::vector<double> TapList(int level) {
  std::ifstream in(std::string(ZIGBEAT_TEST_ASSETS) + "/taps/" + std::to_string(level) + ".taps");
  std::vector<double> taps;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '.'))
      taps.push_back(std::stod(line));
  return taps;
}

// The verdict counts, for comparing games.
inline std::string Counts(const PlayReport& r) {
  return r.result + " stars " + std::to_string(r.stars) + " perfect " + std::to_string(r.perfect) +
         " great " + std::to_string(r.great) + " good " + std::to_string(r.good) + " none " +
         std::to_string(r.none) + " taps " + std::to_string(r.taps);
}

// The taps that were judged.
inline int Judged(const PlayReport& r) {
  return r.perfect + r.great + r.good + r.none;
}

}  // namespace zb
