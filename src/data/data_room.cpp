/*
 * Makes the two managers known to the component registry and puts their static state back to empty
 * between tests.
 */
#include "data/data_room.h"

#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/get_data_on_game.h"
#include "platform/templates.h"

namespace zb {

void RegisterDataRoom(World&) {
  ComponentRegistry::Global().Register<DATAMANAGER>();
  ComponentRegistry::Global().Register<GAMEMANAGER>();
}

void ResetDataRoomStatics() {
  // The chosen level points into the catalogue: they go together.
  GAMEMANAGER::infoDataLevel = nullptr;
  GetDataOnGame::ResetCatalogueForTests();
  GAMEMANAGER::countLose = 0;
  GAMEMANAGER::practice.reset();
  // With both references emptied, the next manager to wake is kept instead of counting as a later
  // copy.
  GAMEMANAGER::ins.reset();
  DATAMANAGER::instance.reset();
  DATAMANAGER::lstCharRandom.clear();
}

}  // namespace zb
