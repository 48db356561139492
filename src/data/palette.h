#pragma once
// Palettes: the colours the verdicts, the hit-error bar's zones, the track and the ball are
// drawn in, one set for each colour vision. Each verdict also has its own words, and each
// zone and track piece its own shape, so no palette tells anything by colour alone; the
// colours add a second cue, told apart by brightness (at least 3:1 between the three
// verdicts and between the track and the backgrounds, as each colour vision sees them).
//
// The verdict stands on a plate of its colour, with black or white words: a 3:1 step between
// three verdicts leaves the darkest one dark, and a dark text on a dark background would
// not read.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/math.h"

namespace zb {

enum class Palette : int32_t { Standard, Deuteranopia, Protanopia, Tritanopia, HighContrast };
inline constexpr int kPaletteCount = 5;

// "standard", "deuteranopia", "protanopia", "tritanopia", "high-contrast".
const char* PaletteName(Palette palette);
// The palette of that name (as the command line spells it); empty for any other text.
std::optional<Palette> PaletteByName(std::string_view name);
// The palette's name as the settings panel shows it ("Standard", "High contrast", ...).
const char* PaletteTitle(Palette palette);

// The colours of one palette. Verdicts in the order PERFECT, GREAT, GOOD.
struct PaletteLook {
  std::array<Color, 3> verdictPlate;  // the plate behind the verdict, the bar's zone, the mark
  std::array<Color, 3> verdictWords;  // black or white, whichever reads better on the plate
  Color beyondGood;                   // a mark past the GOOD limit
  // The track's pieces, each its own shape too: straights, narrow straights, corners (with
  // or without a star), jumps, and the start and end pieces.
  Color straight, narrow, corner, jump, end;
  Color ball;  // the plain ball (a character keeps its own picture)
};

const PaletteLook& LookOf(Palette palette);

}  // namespace zb
