#pragma once
// The best game of each level, kept as a replay (app/replay_file.h) in the data folder:
// <data dir>/best/<level id>.replay. A --play game is recorded as it is played; when its end
// screen finds it at the head of its level's records (data/records.h), the recording is put
// in place whole (written beside and renamed over the last one), else it is dropped. The
// replay runs on a store of its own, as every replay does: `zigbeat --replay-best ID` prints
// the JSON line it replays to, the same as the game's own.
#include <filesystem>

namespace zb {

// Where level `level`'s best game is kept, under `dataDir`.
std::filesystem::path BestRunFile(const std::filesystem::path& dataDir, int level);

// The game of the play scene now at its end screen heads its level's records.
bool GameIsLevelsBest();

}  // namespace zb
