#pragma once
// The player's correction of the tempo the import heard: a song heard at half its tempo,
// twice it, or at two thirds of it (the beat tracker locks onto the wrong metrical level on
// some songs) is laid again on beats the player chose, from the beats the import kept.
#include "import/song_analysis.h"

namespace zb {

// The song's beats at `factor` times the tempo heard (one of kTempoChoices: 1, 2, 0.5, 1.5).
// The new beats are laid along the heard ones, a beat of them every 1 / factor heard beats;
// at half the tempo the beats kept are the half whose onsets are the stronger (the downbeats,
// as a rule). The grid's period follows; the onsets stay as they were heard.
SongBeats RetimedBeats(const SongBeats& heard, double factor);

}  // namespace zb
