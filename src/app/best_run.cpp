#include "app/best_run.h"

#include "play/play_state.h"

namespace zb {

std::filesystem::path BestRunFile(const std::filesystem::path& dataDir, int level) {
  return dataDir / "best" / (std::to_string(level) + ".replay");
}

bool GameIsLevelsBest() {
  const PlayState* game = PlayState::ins.get();
  return game && game->endGameShown && game->bestOfLevel;
}

}  // namespace zb
