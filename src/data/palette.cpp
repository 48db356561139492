#include "data/palette.h"

namespace zb {
namespace {

struct PaletteNames {
  Palette palette;
  const char* name;
  const char* title;
};
constexpr PaletteNames kPaletteNames[] = {
    {Palette::Standard, "standard", "Standard"},
    {Palette::Deuteranopia, "deuteranopia", "Deuteranopia"},
    {Palette::Protanopia, "protanopia", "Protanopia"},
    {Palette::Tritanopia, "tritanopia", "Tritanopia"},
    {Palette::HighContrast, "high-contrast", "High contrast"},
};

constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr std::array<Color, 3> kWords{kBlack, kWhite, kWhite};

// Each verdict's plate is about three times as bright as the next, with the 0.05 of WCAG's
// contrast (relative luminance near 0.55, 0.13 and 0.001), in every colour vision; the hues
// only add to that. PERFECT stays below 0.56: a plate appearing or changing from PERFECT to
// GOOD then moves no sixteenth of the screen by 0.1, so alternating verdicts never flash.
// The standard palette keeps the neon look's cyan, violet and deep magenta.
constexpr PaletteLook kLooks[kPaletteCount] = {
    // Standard
    {{{{0.49f, 0.79f, 0.89f, 1}, {0.47f, 0.25f, 0.77f, 1}, {0.08f, 0, 0.09f, 1}}},
     kWords,
     {1, 0.55f, 0.3f, 1},
     {0.3f, 0.85f, 1, 1},
     {1, 0.6f, 0.85f, 1},
     {0.85f, 0.6f, 1, 1},
     {1, 0.78f, 0.3f, 1},
     {0.45f, 1, 0.65f, 1},
     {1, 1, 1, 1}},
    // Deuteranopia: yellow, blue, deep indigo; a blue track with yellow corners.
    {{{{0.79f, 0.79f, 0.34f, 1}, {0.29f, 0.31f, 0.79f, 1}, {0.01f, 0, 0.08f, 1}}},
     kWords,
     {1, 0.6f, 0.1f, 1},
     {0.35f, 0.7f, 1, 1},
     {0.6f, 0.85f, 1, 1},
     {1, 0.85f, 0.3f, 1},
     {1, 1, 0.7f, 1},
     {1, 1, 1, 1},
     {1, 1, 0.85f, 1}},
    // Protanopia: the same family, the yellow a little paler (reds look dark to this eye).
    {{{{0.78f, 0.79f, 0.38f, 1}, {0.23f, 0.34f, 0.77f, 1}, {0, 0, 0.1f, 1}}},
     kWords,
     {1, 0.75f, 0.2f, 1},
     {0.4f, 0.72f, 1, 1},
     {0.6f, 0.85f, 1, 1},
     {1, 0.9f, 0.4f, 1},
     {1, 1, 0.75f, 1},
     {1, 1, 1, 1},
     {1, 1, 0.85f, 1}},
    // Tritanopia: pink, teal, deep red; a teal track with pink corners.
    {{{{0.85f, 0.74f, 0.71f, 1}, {0.18f, 0.42f, 0.39f, 1}, {0.06f, 0, 0.01f, 1}}},
     kWords,
     {1, 0.45f, 0.45f, 1},
     {0.3f, 0.9f, 0.9f, 1},
     {0.65f, 1, 1, 1},
     {1, 0.6f, 0.7f, 1},
     {1, 0.8f, 0.85f, 1},
     {1, 1, 1, 1},
     {1, 1, 1, 1}},
    // High contrast: light grey, amber, black; a white track with yellow corners.
    {{{{0.78f, 0.77f, 0.76f, 1}, {0.56f, 0.35f, 0.02f, 1}, {0.01f, 0, 0, 1}}},
     kWords,
     {1, 0.3f, 0.3f, 1},
     {1, 1, 1, 1},
     {0.7f, 1, 1, 1},
     {1, 1, 0, 1},
     {1, 0.7f, 0, 1},
     {0, 1, 1, 1},
     {1, 1, 1, 1}},
};

}  // namespace

const char* PaletteName(Palette palette) {
  for (const PaletteNames& p : kPaletteNames)
    if (p.palette == palette) return p.name;
  return "standard";
}

const char* PaletteTitle(Palette palette) {
  for (const PaletteNames& p : kPaletteNames)
    if (p.palette == palette) return p.title;
  return "Standard";
}

std::optional<Palette> PaletteByName(std::string_view name) {
  for (const PaletteNames& p : kPaletteNames)
    if (name == p.name) return p.palette;
  return std::nullopt;
}

const PaletteLook& LookOf(Palette palette) {
  const int at = static_cast<int>(palette);
  return kLooks[at >= 0 && at < kPaletteCount ? at : 0];
}

}  // namespace zb
