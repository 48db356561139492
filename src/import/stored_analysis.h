#pragma once
// What the import heard of a song, kept beside its maps so the maps can be laid again (at
// another tempo) without decoding the song again:
//
//   <levels>/Analysis/<songId>.json   the tempo and beats heard, every onset with its
//                                      strength, the tempo the player chose and the beats the
//                                      maps are laid on
//   <levels>/Analysis/<songId>.bin    the song's 2 ms stretches (what a tap's attack is found
//                                      in): "ZBSTRETCH1", their count, then the energies and
//                                      the brightnesses as doubles
//
// Both are written and read as the maps are: through the levels folder's own descriptor.
// The files are the game's own, but a player may damage them: reading checks every field and
// says in one line what is wrong.
#include <optional>
#include <string>
#include <vector>

#include "import/song_analysis.h"

namespace zb {

struct StoredAnalysis {
  SongBeats heard;
  // Only what laying a map reads of the song: its rate, length and stretches.
  DecodedSong song;
  double tempo = 1;           // the player's correction of the tempo heard
  std::vector<double> beats;  // the beats the maps are laid on
};

std::string StoredAnalysisJson(const StoredAnalysis& analysis);
std::string StoredStretches(const DecodedSong& song);

// nullopt and one line (naming `shown`) when either file is damaged.
std::optional<StoredAnalysis> ReadStoredAnalysis(const std::string& jsonText,
                                                 const std::string& stretchBytes,
                                                 const std::string& shown, std::string& error);

}  // namespace zb
