#pragma once
// The boot room: the boot scene "Boot", which creates the app-wide managers and opens the
// menu when its loading bar is done.
namespace zb {
class World;
// Registers the scene "Boot" and the components it creates. Safe to call more than once.
void RegisterBootRoom(World& world);
}  // namespace zb
