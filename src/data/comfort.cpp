#include "data/comfort.h"

#include "data/data_manager.h"
#include "platform/world.h"

namespace zb {
namespace {

bool StoredOn(const std::string& key) {
  return DATAMANAGER::getData(key) == 1;
}

}  // namespace

const std::string Comfort::KeyReducedMotion = "Key Reduced Motion";
const std::string Comfort::KeyLowFlash = "Key Low Flash";
const std::string Comfort::KeySteadyLine = "Key Steady Line";
const std::string Comfort::KeyPalette = "Key Palette";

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

bool Comfort::ReducedMotion(const World& world) {
  return world.run().reducedMotion.value_or(StoredReducedMotion(world));
}

bool Comfort::LowFlash(const World& world) {
  return world.run().lowFlash.value_or(StoredOn(KeyLowFlash));
}

bool Comfort::SteadyLine(const World& world) {
  return world.run().steadyLine.value_or(StoredOn(KeySteadyLine));
}

Palette Comfort::StoredPalette() {
  const int32_t stored = DATAMANAGER::getData(KeyPalette);
  // A value no palette has (a newer or a damaged store) reads as the standard one.
  return stored >= 0 && stored < kPaletteCount ? static_cast<Palette>(stored) : Palette::Standard;
}

void Comfort::StorePalette(Palette palette) {
  DATAMANAGER::setData(KeyPalette, static_cast<int32_t>(palette));
}

Palette Comfort::PaletteFor(const World& world) {
  if (const auto& p = world.run().palette; p && *p >= 0 && *p < kPaletteCount)
    return static_cast<Palette>(*p);
  return StoredPalette();
}

}  // namespace zb
