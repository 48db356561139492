#pragma once
// Comfort and access: the player's switches for how the game moves, flashes, colours and
// sizes itself, and the keys it answers to. Each is stored (the keys below) and can be set
// for one run on the command line (RunParameters), which then wins over the stored choice.
//
// Every switch is a look or a feel: the corners, their timing and the verdicts are the same
// with any of them, but for the steady line, which marks the run it was on in its result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

class World;

// The colours the verdicts, the hit-error bar's zones, the track and the ball are drawn in.
enum class Palette : int32_t { Standard, Deuteranopia, Protanopia, Tritanopia, HighContrast };
inline constexpr int kPaletteCount = 5;
// "standard", "deuteranopia", "protanopia", "tritanopia", "high-contrast".
const char* PaletteName(Palette palette);
// The palette of that name (as the command line spells it); empty for any other text.
std::optional<Palette> PaletteByName(std::string_view name);
// The palette's name as the settings panel shows it ("Standard", "High contrast", ...).
const char* PaletteTitle(Palette palette);

class Comfort {
 public:
  // Stored keys. A key never written reads 0, which is each switch's default.
  // "Key Reduced Motion": 0 never set (follow the system's wish), 1 on, 2 off.
  static const std::string KeyReducedMotion;
  static const std::string KeyLowFlash;    // "Key Low Flash": 1 on
  static const std::string KeyPalette;     // "Key Palette": a Palette; 0 standard
  static const std::string KeyUiScale;     // "Key UI Scale": 125 or 150; anything else 100
  static const std::string KeySteadyLine;  // "Key Steady Line": 1 on
  static const std::string KeyBeatPulse;   // "Key Beat Pulse": 1 on
  // "Key Vibration Off": 1 once the player has switched the tap's vibration off.
  static const std::string KeyVibrationOff;

  // What a run plays with: the run's own choice (RunParameters) when it has one, else the
  // stored one. Reduced motion left unset follows the system's wish (the browser's
  // prefers-reduced-motion, RunParameters::systemPrefersReducedMotion).
  static bool ReducedMotion(const World& world);
  static bool LowFlash(const World& world);
  static Palette PaletteFor(const World& world);
  static int32_t UiScalePercent(const World& world);
  static bool SteadyLine(const World& world);
  static bool BeatPulse(const World& world);
  static bool Vibration(const World& world);

  // The stored choices, as the settings panel shows and changes them (each write is
  // committed at once).
  static bool StoredReducedMotion(const World& world);
  static void StoreReducedMotion(bool on);
  static void StoreSwitch(const std::string& key, bool on);
  static Palette StoredPalette();
  static void StorePalette(Palette palette);
  static int32_t StoredUiScalePercent();
  static void StoreUiScalePercent(int32_t percent);

  // The scales the text and the panels come in, percent.
  static constexpr int32_t kUiScales[] = {100, 125, 150};
  // `percent` when it is one of kUiScales, else 100.
  static int32_t UsableUiScale(int32_t percent);
};

}  // namespace zb
