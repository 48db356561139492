/*
 * Registers the start-up routine's component type and ties the boot scene's name to the function
 * that builds it.
 */
#include "boot/boot_room.h"

#include "boot/boot_scene.h"
#include "boot/load_open_game.h"
#include "data/scene_names.h"
#include "platform/templates.h"
#include "platform/world.h"

namespace zb {

void RegisterBootRoom(World& world) {
  ComponentRegistry::Global().Register<LoadOpenGame>();
  world.RegisterScene(kBootScene, BuildBootScene);
}

}  // namespace zb
