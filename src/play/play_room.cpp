/*
 * Makes the play scene buildable: it registers the component types and the scene's builder, and
 * can put the room's static state back. The component types go into one global registry, while the
 * scene goes to the world passed in, so each world that plays a level needs its own call.
 */
#include "play/play_room.h"

#include "data/scene_names.h"
#include "platform/platform_room.h"
#include "platform/templates.h"
#include "platform/world.h"
#include "play/bg_convert.h"
#include "play/calm_reveal.h"
#include "play/camera_follow.h"
#include "play/dot_fly.h"
#include "play/gameplay_manager.h"
#include "play/hit_error_bar.h"
#include "play/level_keep.h"
#include "play/pause_panel.h"
#include "play/play_scene.h"
#include "play/play_state.h"
#include "play/player_char_controller.h"
#include "play/player_controller.h"
#include "play/results_panel.h"
#include "play/start_prompt.h"
#include "play/status_tap.h"

namespace zb {

void RegisterPlayRoom(World& world) {
  RegisterPlatformComponents();
  ComponentRegistry& registry = ComponentRegistry::Global();
  registry.Register<PlayState>();
  registry.Register<CalmReveal>();
  registry.Register<GAMEPLAYMANAGER>();
  registry.Register<PlayerController>();
  registry.Register<CameraFollow>();
  registry.Register<PlayerCharController>();
  registry.Register<BgConvert>();
  registry.Register<StatusTap>();
  registry.Register<HitErrorBar>();
  registry.Register<DotFly>();
  registry.Register<PausePanel>();
  registry.Register<StartPrompt>();
  registry.Register<ResultsPanel>();
  // Only hands over the builder; nothing of the scene is created here.
  world.RegisterScene(kGameplayScene, BuildGameplayScene);
}

void ResetPlayRoomStatics() {
  GAMEPLAYMANAGER::ins.reset();
  GAMEPLAYMANAGER::skipHowToPlay = false;
  // The pending retry and the kept map are both dropped, since either could carry a level from one
  // test into the next and change how its scene starts.
  GAMEPLAYMANAGER::ForgetRetry();
  LevelKeep::Forget();
  PlayerController::ins.reset();
  PlayState::ins.reset();
  CameraFollow::instance.reset();
  PlayerCharController::instance.reset();
  StatusTap::ins.reset();
}

}  // namespace zb
