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

}  // namespace zb
