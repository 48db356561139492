#pragma once
// Registers the game's components and scenes with a world.
namespace zb {
class World;
void RegisterGameRooms(World& world);
// The scene the game opens with (the boot screen), and the authoring scene.
inline constexpr const char* kBootScene = "Boot";
inline constexpr const char* kAuthoringScene = "Authoring";
}  // namespace zb
