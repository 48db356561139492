#pragma once
// LevelKeep: what the first game of a level loaded, kept for the games that retry it (R, the
// pause panel's restart, the end screen's replay): the level's parsed map, and the map's and
// the song's files as they were when read. A retry of that level whose files are unchanged
// builds its scene from the kept map and starts at once, with no loading cover; one after
// another level was played, or after either file changed, loads as a first game does.
//
// The decoded song itself stays with the song player (MUSICMANAGER::SongPlay) and the
// pictures with the renderer, which keeps those that the next scene asks for again.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/file_read.h"

namespace zb {

class ObjectTemplate;

class LevelKeep {
 public:
  // Keeps level `levelId`'s map, parsed from `mapFile` (as stamped before it was read), and
  // the song now loaded for it (its file is stamped now). Replaces what was kept before.
  static void Keep(int32_t levelId, std::shared_ptr<const ObjectTemplate> map,
                   const std::filesystem::path& mapFile, const FileStamp& mapStamp);
  // The kept map of `levelId` when the map file found for it now is the one it was parsed
  // from and the song player still holds the kept song, unchanged on disk; else null.
  static std::shared_ptr<const ObjectTemplate> Fresh(int32_t levelId,
                                                     const std::filesystem::path& mapFile);
  // The kept song of `levelId` is no longer the file on disk (rewritten or replaced).
  static bool SongChanged(int32_t levelId);
  // Forgets what was kept (tests; a new app run starts with nothing).
  static void Forget();

 private:
  struct Kept {
    int32_t levelId = 0;
    std::shared_ptr<const ObjectTemplate> map;
    std::filesystem::path mapFile;
    FileStamp mapStamp;
    std::filesystem::path songFile;
    FileStamp songStamp;
  };
  static Kept kept_;
};

}  // namespace zb
