#include "play/level_keep.h"

#include <utility>

#include "audio/music_manager.h"

namespace zb {

LevelKeep::Kept LevelKeep::kept_;

namespace {

// The file of the song the song player holds now (empty with none).
std::filesystem::path SongFileHeld() {
  const MUSICMANAGER* music = MUSICMANAGER::ins.get();
  return music ? music->SongPlay.path() : std::filesystem::path();
}

}  // namespace

void LevelKeep::Keep(int32_t levelId, std::shared_ptr<const ObjectTemplate> map,
                     const std::filesystem::path& mapFile, const FileStamp& mapStamp) {
  kept_.levelId = levelId;
  kept_.map = std::move(map);
  kept_.mapFile = mapFile;
  kept_.mapStamp = mapStamp;
  kept_.songFile = SongFileHeld();
  kept_.songStamp = StampOf(kept_.songFile);
}

bool LevelKeep::SongChanged(int32_t levelId) {
  return kept_.map && kept_.levelId == levelId && !kept_.songFile.empty() &&
         StampOf(kept_.songFile) != kept_.songStamp;
}

std::shared_ptr<const ObjectTemplate> LevelKeep::Fresh(int32_t levelId,
                                                       const std::filesystem::path& mapFile) {
  if (!kept_.map || kept_.levelId != levelId) return nullptr;
  if (mapFile != kept_.mapFile || StampOf(mapFile) != kept_.mapStamp) return nullptr;
  // The song must be the one the game was first loaded with: the same file, unchanged.
  if (SongFileHeld() != kept_.songFile || StampOf(kept_.songFile) != kept_.songStamp)
    return nullptr;
  return kept_.map;
}

void LevelKeep::Forget() {
  kept_ = Kept();
}

}  // namespace zb
