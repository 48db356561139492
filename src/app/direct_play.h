#pragma once
// DirectPlay: `--play ID`. When the boot screen asks for the menu, this frame system opens
// the play scene of level ID instead, doing what a tap on the level's card does: the level
// becomes GAMEMANAGER::infoDataLevel, "Key Song Playing" stores its id and its song is
// loaded. The menu's first-open interstitial is skipped with the menu
// (ADSMANAGER::isAdsOpenGame false).
#include <string>

#include "platform/ref.h"
#include "platform/world.h"
#include "play/gameplay_manager.h"

namespace zb {

class DirectPlay : public FrameSystem {
 public:
  // `games`: the level is played that many times in a row; each end screen but the last
  // replays it (as its replay button does).
  explicit DirectPlay(int levelId, int games = 1) : levelId_(levelId), games_(games) {}
  // Starts decoding the level's song on a worker thread, so that it is ready when the boot
  // screen ends.
  void Preload(World& world);
  void PhysicsStep(World& world) override;
  // Not in the physics step: the end screen stops the game's time, and with it the steps.
  void FrameStart(World& world) override;

  // True once the play scene has been asked for; `error` names what stopped it (a level
  // the catalogue does not hold).
  bool opened() const { return opened_; }
  const std::string& error() const { return error_; }

  // The level's song file exists (a missing one is the song player's to report, once).
  static bool HasSong(const World& world, int id);

  // The card's work for level `id`; false (and `error`) when the catalogue lacks it.
  static bool OpenLevel(World& world, int id, std::string& error);

 private:
  // Replays the level when a game's end screen shows and games are left to play.
  void ReplayAtItsEnd();

  int levelId_;
  int games_;
  int gamesStarted_ = 0;
  // The play scene's manager of the game now played: a Ref, which reads empty once that
  // scene is gone, as the next game's manager may be made where the last one was.
  Ref<GAMEPLAYMANAGER> lastGame_;
  bool replayAsked_ = false;
  bool opened_ = false;
  std::string error_;
};

}  // namespace zb
