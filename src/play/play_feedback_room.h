#pragma once
// The play scene's feedback and looks: the verdict text, the flying dots, the character
// controller and the background switch.
namespace zb {
// Registers StatusTap, DotFly, PlayerCharController and BgConvert with the template registry
// (the character templates create PlayerCharController). Safe to call more than once.
void RegisterPlayFeedbackComponents();
// Tests: the statics of these components back to their values at app start.
void ResetPlayFeedbackStatics();
}  // namespace zb
