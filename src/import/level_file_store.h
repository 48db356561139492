#pragma once
// Level files (import/level_file.h) in and out of the player's levels folder
// (import/player_levels.h):
//
//   ExportedContents   what a level file of level ID holds: a player's song with each of its
//                      maps, or a shipped level with its one map (its song is ours to share)
//   OpenLevelFile      a level file becomes a song of the player's: its song and maps are
//                      unpacked into a staging folder of the levels folder, the song decoded
//                      as the game would play it, then moved in under the folder's lock with
//                      ids of the folder's own, and the catalogue written last. On any failure
//                      nothing is written. The same song (by its hash) is not added twice
//                      unless asked to.
#include <filesystem>
#include <optional>
#include <string>

#include "import/level_file.h"
#include "import/player_levels.h"

namespace zb {

// The contents of a level file of level `id` (without its picture, which the app draws):
// nullopt with one line in `error` when there is no such level or its files cannot be read.
std::optional<LevelFileContents> ExportedContents(const std::filesystem::path& dataDir,
                                                  const std::filesystem::path& assets, int id,
                                                  std::string& error);

// The name a level file of `levelName` is given in a folder: the name with the characters no
// file name should hold replaced, and ".zigbeat".
std::string LevelFileNameFor(const std::string& levelName);

// Opens `file` into the player's levels of `dataDir`. The result's `level` is the normal map
// (or the first there is); `levels` every map, easy first. With `alreadyImported` (nothing
// written) when the player has the song already and `again` is false.
ImportResult OpenLevelFile(const std::filesystem::path& dataDir,
                           const std::filesystem::path& assets, const std::filesystem::path& file,
                           bool again, const ImportProgress& progress = {});

// The line `zigbeat --export ID FILE` ends with, "exported level ID to FILE", and the file it
// names read back from it (nullopt for any other line).
std::string ExportedLine(int id, const std::filesystem::path& file);
std::optional<std::filesystem::path> ReadExportedLine(const std::string& line);

}  // namespace zb
