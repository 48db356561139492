#pragma once
// PaintTrack: gives a loaded map's pieces the colours of the run's palette. Each kind of
// piece keeps its own picture (a straight, a corner, a jump, an end are different shapes);
// the palette only chooses the tint the white pictures are drawn in.
#include "data/palette.h"

namespace zb {

class GameObject;

// Tints every track piece under `map` (its corner and line folders) by its picture's kind.
// A picture the palette has no kind for keeps its colour.
void PaintTrack(GameObject& map, const PaletteLook& look);

}  // namespace zb
