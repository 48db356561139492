#pragma once
// From a song's beats to a level: the taps (as many as the difficulty asks, each on an
// onset the player hears), the turns (a track that never touches itself) and a speed that
// fits the tempo.
#include <optional>
#include <string>
#include <vector>

#include "import/player_levels.h"
#include "import/song_analysis.h"

namespace zb {

struct ImportPlan {
  std::vector<double> taps;  // seconds of song time; taps[0] == 0, the start tap
  double endTime = 0;        // the E event: a beat after the last tap
  std::string level;         // "0" + '1' / '2' per later tap
  float speed = 0;           // world units a second
};

// The shortest gap between two taps a difficulty allows, for a beat of `period` seconds.
double ShortestTapGap(ImportDifficulty difficulty, double period);

// nullopt (and `error`) when the song gives too few taps or no clear track.
// A tap goes only where the song has an attack the player hears (AttackNear).
std::optional<ImportPlan> PlanImportedLevel(const SongBeats& beats, const DecodedSong& song,
                                            ImportDifficulty difficulty, std::string& error);

// The first attack within `within` seconds of `t`: a 2 ms stretch whose energy, or the energy
// of its first difference (attacks are bright), is 8 dB above the 20 ms before it and above
// -40 dBFS. nullopt when there is none.
std::optional<double> AttackNear(const DecodedSong& song, double t, double within);

// The batch authoring's tap list: "%.6f" seconds a line, the end as "E %.6f".
std::string ImportTapsText(const ImportPlan& plan);

}  // namespace zb
