#pragma once
// Writes a song from a descriptor: sections (count-in, intro, verse, chorus, breakdown, build,
// outro, ending), chord progressions in the key, a bass line on the roots, a lead melody built
// from motifs that repeat and vary, and drum patterns of the style with fills at section
// ends. Deterministic: the same descriptor gives the same song.
#include "descriptor.h"
#include "score.h"

namespace zb::compose {

// The descriptor must have passed LoadDescriptor (a known style and key).
Song Compose(const SongDescriptor& descriptor);

// Sections for a song of about `length` seconds at `tempo` BPM: a one-bar count-in, the
// intro, the middle sections in four-bar units, the outro and a one-bar ending.
std::vector<Section> PlanSections(double length, double tempo);

}  // namespace zb::compose
