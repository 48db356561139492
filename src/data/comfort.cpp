/*
 * Turns the player's comfort choices into what a run uses: a switch or palette given for the run
 * wins, and otherwise the integer held by DATAMANAGER decides. Key choices take a longer path,
 * from a slot's stored code, or its defaults when that is 0, through CodesOf into ApplyKeys, which
 * hands the bindings to the world's input. Stored values go through DATAMANAGER's static calls, so
 * until its instance is awake each choice reads as 0.
 */
#include "data/comfort.h"

#include <algorithm>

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
  // Off is written as 2 because a 0 would read back as never set and hand the choice to the system
  // again.
  DATAMANAGER::setData(KeyReducedMotion, on ? 1 : 2);
}

void Comfort::StoreSwitch(const std::string& key, bool on) {
  DATAMANAGER::setData(key, on ? 1 : 0);
}

bool Comfort::ReducedMotion(const World& world) {
  // value_or takes a finished argument, so the store is read even when the run brings its own
  // value.
  return world.run().reducedMotion.value_or(StoredReducedMotion(world));
}

bool Comfort::LowFlash(const World& world) {
  return world.run().lowFlash.value_or(StoredOn(KeyLowFlash));
}

bool Comfort::SteadyLine(const World& world) {
  return world.run().steadyLine.value_or(StoredOn(KeySteadyLine));
}

// SDL's keycodes of Space, Escape, P and R (platform/input.h, RawCode).
constexpr RawCode kSpaceCode = ' ', kEscapeCode = 27, kPCode = 'p', kRCode = 'r';
constexpr int kPadA = 0, kPadStart = 6;

// PauseKeysText picks slots 2, 3 and 4 by position, so a new order here has to be carried over
// there. Slots may share a game key; ApplyKeys joins their codes.
const std::array<Comfort::KeySlot, 5> Comfort::kKeySlots = {{
    {Key::Space, "Key Bind Tap 1", "Tap", {kSpaceCode, GamepadButtonCode(kPadA)}},
    {Key::Space, "Key Bind Tap 2", "Tap too", {0, 0}},
    {Key::Escape, "Key Bind Escape", "Pause", {kEscapeCode, GamepadButtonCode(kPadStart)}},
    {Key::P, "Key Bind P", "Pause too", {kPCode, 0}},
    {Key::R, "Key Bind R", "Restart", {kRCode, 0}},
}};

RawCode Comfort::StoredCode(const KeySlot& slot) {
  return DATAMANAGER::getData(slot.storedKey);
}

std::vector<RawCode> Comfort::CodesOf(const KeySlot& slot) {
  // One stored code replaces both defaults: a pause slot set to J no longer answers to the pad
  // button either.
  if (const RawCode stored = StoredCode(slot)) return {stored};
  std::vector<RawCode> codes;
  for (RawCode c : slot.defaultCodes)
    if (c != 0) codes.push_back(c);
  return codes;
}

std::string Comfort::CodesText(const KeySlot& slot) {
  std::string text;
  for (RawCode c : CodesOf(slot)) text += (text.empty() ? "" : " / ") + RawCodeName(c);
  return text.empty() ? "NONE" : text;
}

bool Comfort::StoreCode(World& world, const KeySlot& slot, RawCode code, const KeySlot** taken) {
  for (const KeySlot& other : kKeySlots) {
    // The slot is recognised by its address, so callers must pass an element of kKeySlots itself;
    // a copy would be refused the code it already has.
    if (&other == &slot) continue;
    const std::vector<RawCode> codes = CodesOf(other);
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) {
      if (taken) *taken = &other;
      return false;
    }
  }
  DATAMANAGER::setData(slot.storedKey, code);
  ApplyKeys(world);
  return true;
}

std::string Comfort::PauseKeysText() {
  const KeySlot& pause = kKeySlots[2];
  const KeySlot& pauseToo = kKeySlots[3];
  const KeySlot& restart = kKeySlots[4];
  if (!StoredCode(pause) && !StoredCode(pauseToo) && !StoredCode(restart))
    return "Esc or P: resume    R: restart";
  // The first key of each: a line the overlay has room for.
  auto first = [](const KeySlot& slot) {
    const std::vector<RawCode> codes = CodesOf(slot);
    return codes.empty() ? std::string() : RawCodeName(codes.front());
  };
  std::string resume = first(pause);
  if (const std::string too = first(pauseToo); !too.empty())
    resume += resume.empty() ? too : " or " + too;
  return resume + ": resume    " + first(restart) + ": restart";
}

void Comfort::DefaultKeys(World& world) {
  for (const KeySlot& slot : kKeySlots) DATAMANAGER::setData(slot.storedKey, 0);
  ApplyKeys(world);
}

void Comfort::ApplyKeys(World& world) {
  for (Key key : kBindableKeys) {
    // One chosen slot makes the whole joined list count: with only the second tap slot set to J,
    // Space is bound to the first slot's two defaults and J.
    std::vector<RawCode> codes;
    bool chosen = false;  // a slot of this key holds a key of the player's
    for (const KeySlot& slot : kKeySlots)
      if (slot.key == key) {
        chosen = chosen || StoredCode(slot) != 0;
        for (RawCode c : CodesOf(slot)) codes.push_back(c);
      }
    // Left at its defaults, a key keeps the input's own default (a binding of nothing).
    world.mutableInput().SetBinding(key, chosen ? std::move(codes) : std::vector<RawCode>{});
  }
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
  // A palette number out of range for the run is passed over in favour of the stored one.
  if (const auto& p = world.run().palette; p && *p >= 0 && *p < kPaletteCount)
    return static_cast<Palette>(*p);
  return StoredPalette();
}

}  // namespace zb
