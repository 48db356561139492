/*
 * Swaps the boot screen's request for the menu for one level's play scene, then replays that level
 * until the wanted number of games has started. PhysicsStep waits for the request and calls
 * OpenLevel, which sets the shared game state and loads the scene. Once that has succeeded,
 * FrameStart polls the current gameplay manager for its end screen.
 */
#include "app/direct_play.h"

#include "ads/ads_manager.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/get_data_on_game.h"
#include "data/scene_names.h"
#include "platform/log.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_source.h"
#include "play/gameplay_manager.h"

namespace zb {

bool DirectPlay::HasSong(const World& world, int id) {
  return !AudioClipCache::FindFile(ClipFolder(world.services(), "Musics/" + std::to_string(id)),
                                   "Musics/" + std::to_string(id))
              .empty();
}

void DirectPlay::Preload(World& world) {
  const Services& services = world.services();
  if (services.clips && HasSong(world, levelId_))
    services.clips->Preload(ClipFolder(services, "Musics/" + std::to_string(levelId_)),
                            "Musics/" + std::to_string(levelId_));
}

bool DirectPlay::OpenLevel(World& world, int id, std::string& error) {
  const InfoDataLevel* level = nullptr;
  for (const InfoDataLevel& l : GetDataOnGame::listLevels)
    if (l.id == id) {
      level = &l;
      break;
    }
  // Checked before any shared state is written, so an unknown id leaves the game as it was.
  if (!level) {
    error = "level " + std::to_string(id) + " is not in the level catalogue (levels.json holds " +
            std::to_string(GetDataOnGame::listLevels.size()) + " levels)";
    return false;
  }
  GAMEMANAGER::infoDataLevel = level;
  DATAMANAGER::setData(DATAMANAGER::KeySongPlaying, id);
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->LoadMusic(id, level->gain);
  ADSMANAGER::isAdsOpenGame = false;
  return world.LoadScene(kGameplayScene);
}

void DirectPlay::ReplayAtItsEnd() {
  GAMEPLAYMANAGER* gm = GAMEPLAYMANAGER::ins.get();
  if (!gm) return;
  if (gm != lastGame_.get()) {
    lastGame_ = gm;
    ++gamesStarted_;
    replayAsked_ = false;
  }
  // With games_ at 3, the first and second managers are replayed; at the third, gamesStarted_ is 3
  // and no replay is asked for. replayAsked_ keeps later frames from calling PlayAgain again on
  // the same manager.
  if (!gm->endGameShown() || gamesStarted_ >= games_ || replayAsked_) return;
  replayAsked_ = true;
  gm->PlayAgain();
}

void DirectPlay::FrameStart(World&) {
  if (opened_) ReplayAtItsEnd();
}

void DirectPlay::PhysicsStep(World& world) {
  // A recorded error ends the attempts, so an unknown level is logged once.
  if (opened_ || !error_.empty()) return;
  const auto& requests = world.sceneRequests();
  if (requests.empty()) return;
  const SceneRequest& last = requests.back();
  if (last.frame != world.time().frameCount || last.name != kMenuScene) return;
  // The boot screen is done: this frame's scene load becomes the play scene's.
  if (OpenLevel(world, levelId_, error_))
    opened_ = true;
  else
    LogError(error_);
}

}  // namespace zb
