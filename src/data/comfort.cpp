#include "data/comfort.h"

#include <algorithm>

#include "data/data_manager.h"
#include "platform/world.h"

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

bool StoredOn(const std::string& key) {
  return DATAMANAGER::getData(key) == 1;
}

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

const std::string Comfort::KeyReducedMotion = "Key Reduced Motion";
const std::string Comfort::KeyLowFlash = "Key Low Flash";
const std::string Comfort::KeyPalette = "Key Palette";
const std::string Comfort::KeyUiScale = "Key UI Scale";
const std::string Comfort::KeySteadyLine = "Key Steady Line";
const std::string Comfort::KeyBeatPulse = "Key Beat Pulse";
const std::string Comfort::KeyVibrationOff = "Key Vibration Off";

bool Comfort::StoredReducedMotion(const World& world) {
  switch (DATAMANAGER::getData(KeyReducedMotion)) {
    case 1:
      return true;
    case 2:
      return false;
    default:  // never set: as the system wishes
      return world.run().systemPrefersReducedMotion;
  }
}

void Comfort::StoreReducedMotion(bool on) {
  DATAMANAGER::setData(KeyReducedMotion, on ? 1 : 2);
}

void Comfort::StoreSwitch(const std::string& key, bool on) {
  DATAMANAGER::setData(key, on ? 1 : 0);
}

Palette Comfort::StoredPalette() {
  const int32_t stored = DATAMANAGER::getData(KeyPalette);
  // A value no palette has (an older or a damaged store) reads as the standard one.
  return stored >= 0 && stored < kPaletteCount ? static_cast<Palette>(stored) : Palette::Standard;
}

void Comfort::StorePalette(Palette palette) {
  DATAMANAGER::setData(KeyPalette, static_cast<int32_t>(palette));
}

int32_t Comfort::UsableUiScale(int32_t percent) {
  return std::find(std::begin(kUiScales), std::end(kUiScales), percent) != std::end(kUiScales)
             ? percent
             : 100;
}

int32_t Comfort::StoredUiScalePercent() {
  return UsableUiScale(DATAMANAGER::getData(KeyUiScale));
}

void Comfort::StoreUiScalePercent(int32_t percent) {
  DATAMANAGER::setData(KeyUiScale, UsableUiScale(percent));
}

bool Comfort::ReducedMotion(const World& world) {
  return world.run().reducedMotion.value_or(StoredReducedMotion(world));
}

bool Comfort::LowFlash(const World& world) {
  return world.run().lowFlash.value_or(StoredOn(KeyLowFlash));
}

Palette Comfort::PaletteFor(const World& world) {
  if (const auto& p = world.run().palette; p && *p >= 0 && *p < kPaletteCount)
    return static_cast<Palette>(*p);
  return StoredPalette();
}

int32_t Comfort::UiScalePercent(const World& world) {
  if (const auto& s = world.run().uiScalePercent) return UsableUiScale(*s);
  return StoredUiScalePercent();
}

bool Comfort::SteadyLine(const World& world) {
  return world.run().steadyLine.value_or(StoredOn(KeySteadyLine));
}

bool Comfort::BeatPulse(const World& world) {
  return world.run().beatPulse.value_or(StoredOn(KeyBeatPulse));
}

bool Comfort::Vibration(const World& world) {
  return world.run().vibration.value_or(!StoredOn(KeyVibrationOff));
}

}  // namespace zb
