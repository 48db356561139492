#include "app/best_run.h"

#include "play/play_state.h"
#include "play/player_controller.h"

namespace zb {

std::filesystem::path BestRunFile(const std::filesystem::path& dataDir, int level) {
  return dataDir / "best" / (std::to_string(level) + ".replay");
}

bool GameIsLevelsBest() {
  const PlayerController* ball = PlayerController::ins.get();
  const PlayState* game = ball ? ball->state.get() : nullptr;
  return game && game->endGameShown && game->bestOfLevel;
}

}  // namespace zb
