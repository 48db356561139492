#pragma once
// The boot scene ("Boot"): the game's first scene. It holds the camera, the screen-space
// background and loading bar, the objects of the app-wide managers (DATAMANAGER,
// GAMEMANAGER, AUDIOMANAGER with its effect source, MUSICMANAGER with its song source), and
// ADSMANAGER, and the LoadOpenGame start-up routine, which opens "MenuGame" when it is done.
namespace zb {

class World;

// Names of the boot scene's objects, for tests and tools.
inline constexpr const char* kBootBackgroundObject = "BGLoad";
inline constexpr const char* kBootLoadBarObject = "LoadBar";
inline constexpr const char* kBootLoaderObject = "LoadOpenGame";

// Builds the scene's objects into `world` (the scene builder registered as "Boot"). The
// level file is the asset "levels" of world.services().assets; the six effect clips are
// "Sounds/Click", "Sounds/BuySong", "Sounds/Play", "Sounds/Win", "Sounds/Die" and
// "Sounds/EndGame" (a missing one is a silent clip).
void BuildBootScene(World& world);

}  // namespace zb
