#pragma once
// The level side of a song: which drum hits are tapped, the turns at each tap, the narrow
// sections (Z) and the end of the track (E), and the files the track builder reads.
#include <optional>
#include <string>
#include <vector>

#include "descriptor.h"
#include "score.h"

namespace zb::compose {

inline constexpr double kMinTapGap = 0.18;  // seconds; closer taps cannot be played

// Every time counts from the song's start: the start tap starts the song, so it is at 0, and
// each later tap is at the song time of the drum hit its corner is built on.
struct LevelPlan {
  std::vector<double> taps;        // seconds of song time; taps[0] == 0, the start tap
  std::vector<size_t> cornerHits;  // per tap after the start: its hit in song.drumHits
  std::vector<double> narrow;      // Z events, seconds of song time
  double endTime = 0;              // E event: one beat after the last tap
  std::string level;               // "0" + one of '1' '2' '3' per later tap
  double bpm = 120;
};

// Picks the taps among the song's kicks, snares, toms and crashes (a `density` share of the
// candidates, the strongest first, never closer than kMinTapGap), then the turns. Returns
// nullopt with *error set if no clear track fits.
std::optional<LevelPlan> PlanLevel(const Song& song, const SongDescriptor& descriptor,
                                   std::string* error);

// The batch-authoring tap list: one event per line, "%.6f" seconds since the start tap (which
// is the song's start), Z and E events prefixed by "Z " / "E ".
std::string TapsFileText(const LevelPlan& plan);

// {"id", "strLine", "bpm", "taps"}: taps counts the taps after the start.
std::string LevelJsonText(const LevelPlan& plan, const SongDescriptor& descriptor);

}  // namespace zb::compose
