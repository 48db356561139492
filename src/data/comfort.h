#pragma once
// Comfort and access: the player's switches for how the game moves and flashes and how the
// ball runs after an early or late tap. Each is stored (the keys below) and can be set for
// one run on the command line (RunParameters), which then wins over the stored choice.
//
// Reduced motion and low flash are a look only: the corners, their timing and the verdicts
// are the same with them. The steady line changes where the ball runs after a tap that was
// off its corner, and the run's result says so.
#include <string>

#include "data/palette.h"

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
};

}  // namespace zb
