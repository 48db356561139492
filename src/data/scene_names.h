#pragma once
// The game's scene names, written once. Scene lookup ignores letter case, so the menu's
// "GamePlay" and the end screen's "Gameplay" reach the one play scene.
namespace zb {

inline constexpr const char* kBootScene = "Boot";
inline constexpr const char* kMenuScene = "MenuGame";
inline constexpr const char* kGameplayScene = "Gameplay";
// The name the menu's how-to-play fade asks for (the same scene as kGameplayScene).
inline constexpr const char* kGameplaySceneFromMenu = "GamePlay";
inline constexpr const char* kAuthoringScene = "Authoring";
// The audio offset calibration page, reached from the settings panel.
inline constexpr const char* kCalibrationScene = "Calibration";

}  // namespace zb
