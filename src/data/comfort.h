#pragma once
// Comfort and access: the player's switches for how the game moves and flashes and how the
// ball runs after an early or late tap. Each is stored (the keys below) and can be set for
// one run on the command line (RunParameters), which then wins over the stored choice.
//
// Reduced motion and low flash are a look only: the corners, their timing and the verdicts
// are the same with them. The steady line changes where the ball runs after a tap that was
// off its corner, and the run's result says so.
#include <array>
#include <string>
#include <vector>

#include "data/palette.h"
#include "platform/input.h"

namespace zb {

class World;

class Comfort {
 public:
  // Stored keys. A key never written reads 0, which is each switch's default.
  // "Key Reduced Motion": 0 never set (follow the system's wish), 1 on, 2 off.
  static const std::string KeyReducedMotion;
  static const std::string KeyLowFlash;    // "Key Low Flash": 1 on
  static const std::string KeySteadyLine;  // "Key Steady Line": 1 on
  static const std::string KeyPalette;     // "Key Palette": a Palette; 0 standard
  // The player's own keys (platform/input.h, RawCode; 0: the slot's default keys):
  // "Key Bind Tap 1" and "Key Bind Tap 2" tap (by default Space and the pad's A, and
  // nothing), "Key Bind Escape" and "Key Bind P" pause (Escape and the pad's Start, and P),
  // "Key Bind R" restarts (R).
  struct KeySlot {
    Key key;  // the game's key its code presses
    const char* storedKey;
    const char* title;                     // as the settings panel names it
    std::array<RawCode, 2> defaultCodes;  // 0: none
  };
  static const std::array<KeySlot, 5> kKeySlots;

  // What a run plays with: the run's own choice (RunParameters) when it has one, else the
  // stored one. Reduced motion left unset follows the system's wish (the browser's
  // prefers-reduced-motion, RunParameters::systemPrefersReducedMotion). Each reads the
  // store: take it once, when a component wakes, not every frame.
  static bool ReducedMotion(const World& world);
  static bool LowFlash(const World& world);
  static bool SteadyLine(const World& world);
  static Palette PaletteFor(const World& world);

  // The stored choices, as the settings panel shows and changes them (each write is
  // committed at once).
  static bool StoredReducedMotion(const World& world);
  static void StoreReducedMotion(bool on);
  // A plain on/off switch under `key`: 1 on, 0 off.
  static void StoreSwitch(const std::string& key, bool on);
  static Palette StoredPalette();
  static void StorePalette(Palette palette);
  // The stored code of a key slot (0: its defaults).
  static RawCode StoredCode(const KeySlot& slot);
  // The codes that press the slot's key now: the stored one, else its defaults.
  static std::vector<RawCode> CodesOf(const KeySlot& slot);
  // The words the settings panel shows for a slot: "SPACE / PAD A", "J", "NONE".
  static std::string CodesText(const KeySlot& slot);
  // Stores `code` for the slot and binds the world's input anew; refused (false, nothing
  // stored) when another slot's key is pressed by that code already, so that one key never
  // does two things: `taken` is then that slot.
  static bool StoreCode(World& world, const KeySlot& slot, RawCode code,
                        const KeySlot** taken = nullptr);
  // The pause overlay's line of keys: "Esc or P: resume    R: restart", with the player's
  // own keys in place of those when they chose any.
  static std::string PauseKeysText();
  // Every slot back to its defaults.
  static void DefaultKeys(World& world);
  // Binds the world's input to the stored keys (once the store is open, and after a change).
  static void ApplyKeys(World& world);
};

}  // namespace zb
