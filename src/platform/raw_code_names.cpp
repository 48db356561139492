// The names of the keys and gamepad buttons a player may bind (platform/input.h, RawCode).
// The numbers are SDL's keycodes and game-controller button indices, which SDL keeps stable;
// the platform core names them itself, so that a settings page needs no window to say them.
#include <cctype>
#include <string>

#include "platform/input.h"

namespace zb {
namespace {

constexpr RawCode kScancodeBit = 1 << 30;  // SDLK_SCANCODE_MASK

struct Named {
  RawCode code;
  const char* name;
};

constexpr Named kKeys[] = {
    {8, "BACKSPACE"},
    {9, "TAB"},
    {13, "ENTER"},
    {27, "ESCAPE"},
    {32, "SPACE"},
    {127, "DELETE"},
    {kScancodeBit | 57, "CAPS LOCK"},
    {kScancodeBit | 73, "INSERT"},
    {kScancodeBit | 74, "HOME"},
    {kScancodeBit | 75, "PAGE UP"},
    {kScancodeBit | 77, "END"},
    {kScancodeBit | 78, "PAGE DOWN"},
    {kScancodeBit | 79, "RIGHT"},
    {kScancodeBit | 80, "LEFT"},
    {kScancodeBit | 81, "DOWN"},
    {kScancodeBit | 82, "UP"},
    {kScancodeBit | 88, "PAD ENTER"},
    {kScancodeBit | 224, "LEFT CTRL"},
    {kScancodeBit | 225, "LEFT SHIFT"},
    {kScancodeBit | 226, "LEFT ALT"},
    {kScancodeBit | 228, "RIGHT CTRL"},
    {kScancodeBit | 229, "RIGHT SHIFT"},
    {kScancodeBit | 230, "RIGHT ALT"},
};

// SDL_GameControllerButton, in its order.
constexpr const char* kButtons[] = {"A",     "B",     "X",          "Y",           "BACK",
                                    "GUIDE", "START", "LEFT STICK", "RIGHT STICK", "LB",
                                    "RB",    "UP",    "DOWN",       "LEFT",        "RIGHT"};

}  // namespace

std::string RawCodeName(RawCode code) {
  if (code < 0) {
    const int button = -code - 1;
    if (button < static_cast<int>(std::size(kButtons)))
      return std::string("PAD ") + kButtons[button];
    return "PAD BUTTON " + std::to_string(button);
  }
  for (const Named& k : kKeys)
    if (k.code == code) return k.name;
  // The function keys, F1 to F12 (scancodes 58 to 69).
  if (code >= (kScancodeBit | 58) && code <= (kScancodeBit | 69))
    return "F" + std::to_string(code - (kScancodeBit | 58) + 1);
  if (code > 32 && code < 127)
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(code))));
  return "KEY " + std::to_string(code);
}

}  // namespace zb
