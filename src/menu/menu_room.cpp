/*
 * Makes the menu known to the engine before it can be loaded. Component types go into one global
 * registry, while the scene is registered with the given world, so another world needs its own
 * call. The scene is passed as a function and nothing is built here. A type added to the level
 * cards belongs in this list too.
 */
#include "menu/menu_room.h"

#include "data/scene_names.h"
#include "menu/calibration.h"
#include "menu/comfort_page.h"
#include "menu/keys_page.h"
#include "menu/free_gift.h"
#include "menu/info_level.h"
#include "menu/menu_game_manager.h"
#include "menu/menu_keys.h"
#include "menu/menu_scene.h"
#include "menu/mission.h"
#include "menu/my_songs.h"
#include "menu/records_panel.h"
#include "menu/setting.h"
#include "menu/shop_char.h"
#include "platform/templates.h"
#include "platform/world.h"

namespace zb {

void RegisterMenuRoom(World& world) {
  // The level cards are copied through templates: every type on them must be known.
  ComponentRegistry& registry = ComponentRegistry::Global();
  registry.Register<MENUGAMEMANAGER>();
  registry.Register<InfoLevel>();
  registry.Register<SHOPCHAR>();
  registry.Register<InfoCharShop>();
  registry.Register<SHOPMAP>();
  registry.Register<MISSION>();
  registry.Register<infoMission>();
  registry.Register<REWARD>();
  registry.Register<InfoFreeGift>();
  registry.Register<SETTING>();
  registry.Register<ComfortPage>();
  registry.Register<ComfortLink>();
  registry.Register<KeysPage>();
  registry.Register<KeysLink>();
  registry.Register<InfoRate>();
  registry.Register<MenuKeys>();
  registry.Register<MySongs>();
  registry.Register<RecordsPanel>();
  world.RegisterScene(kMenuScene, BuildMenuScene);
  RegisterCalibration(world);
}

// These statics belong to the process and not to a world. A new one in this room needs its line
// here, or a value set by one test reaches the next.
void ResetMenuRoomStatics() {
  MENUGAMEMANAGER::ins.reset();
  MISSION::ins.reset();
  REWARD::ins.reset();
  MySongs::ins.reset();
  RecordsPanel::ins.reset();
  RecordsPanel::watchBest = nullptr;
  RecordsPanel::hasBest = nullptr;
  MySongs::openedOnMenu = false;
}

}  // namespace zb
