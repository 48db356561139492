#pragma once
// The boot scene ("Boot"): the game's first scene. It holds the camera, the screen-space
// background and loading bar, the objects of the app-wide managers (DATAMANAGER,
// GAMEMANAGER, AUDIOMANAGER with its effect source, MUSICMANAGER with its song source), and
// ADSMANAGER, and the LoadOpenGame start-up routine, which opens "MenuGame" when it is done.
#include <span>

#include "platform/math.h"

namespace zb {

class World;

// Names of the boot scene's objects, for tests and tools.
inline constexpr const char* kBootBackgroundObject = "BGLoad";
inline constexpr const char* kBootLoadBarObject = "LoadBar";
inline constexpr const char* kBootLoaderObject = "LoadOpenGame";
// The "TAP TO START" line of a run that asks for a start tap (RunParameters::tapToStart).
inline constexpr const char* kBootTapToStartObject = "TapToStart";

// Builds the scene's objects into `world` (the scene builder registered as "Boot"). The
// level file is the asset "levels" of world.services().assets; the six effect clips are
// "Sounds/Click", "Sounds/BuySong", "Sounds/Play", "Sounds/Win", "Sounds/Die" and
// "Sounds/EndGame" (a missing one is a silent clip).
// Once built, the scene has the renderer rasterise its pictures ahead (World::WarmUp), so
// its first frame does not stall on them.
void BuildBootScene(World& world);

// The pictures the boot screen shows, at their size in design units: a host can have them
// rasterised while the window is still opening.
struct BootPicture {
  const char* picture;
  Vec2 size;
};
std::span<const BootPicture> BootScenePictures();
// The effect clips it loads, in the order above: a host can have them decoded ahead.
std::span<const char* const> BootSceneClips();

}  // namespace zb
