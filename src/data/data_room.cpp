#include "data/data_room.h"

#include "data/boot_scene.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "platform/templates.h"
#include "platform/world.h"

namespace zb {

void RegisterDataRoom(World& world) {
  ComponentRegistry::Global().Register<DATAMANAGER>();
  ComponentRegistry::Global().Register<GAMEMANAGER>();
  world.RegisterScene(kBootSceneName, BuildBootScene);
}

}  // namespace zb
