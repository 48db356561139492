#pragma once
// The player's levels folder (import/player_levels.h) as the jobs that add to it write it:
// an import of a song (player_levels.cpp) and the opening of a level file
// (level_file_store.cpp). Both read and write its catalogue, work in a staging folder of
// their own, refuse the same names and choose the next ids by the same rule, so a level
// opened and a song imported never differ in what they may write. The import room's own:
// no other room includes it.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "data/player_catalogue.h"
#include "platform/inside_folder.h"

namespace zb {

inline constexpr const char* kCatalogueFile = "levels.json";
inline constexpr const char* kAnalysisFolder = "Analysis";  // a song's analysis, by its first id
// Locked in a staging folder while its job runs: a start of the game that finds it unlocked
// knows the job is gone.
inline constexpr const char* kRunningFile = ".running";

// The catalogue in `folder`; a missing file is an empty one. Logs nothing. Read as the boot
// screen reads it (data/text_asset.h), so both say the same of it.
PlayerCatalogue ReadCatalogueIn(const InsideFolder& folder);
// `root` written whole as the catalogue of `folder`.
bool WriteCatalogue(const InsideFolder& folder, const nlohmann::ordered_json& root,
                    std::string& error);

// The id a file of Maps/, Musics/ or Analysis/ is named for ("10001.json.bak" is 10001), or
// 0: for a name that does not start with a number, or one no level's id can be (past INT32_MAX).
int32_t IdOfFileName(const std::string& name);

// The player's level whose song has `hash`, or nullptr (always for an empty hash).
const PlayerLevel* SameSong(const PlayerCatalogue& catalogue, const std::string& hash);

// A name is shown on a card; one that reads as a path (a folder, a parent, a control
// character), an empty one or one past kLongestLevelName bytes is refused, so no later use of
// it can leave the levels folder.
bool NameStaysInside(const std::string& name);

// The staging folder of one job in the levels folder, marked running while it lives and
// removed with all it holds on every way out of the job.
struct Staging {
  const InsideFolder* levels = nullptr;
  std::string name;
  std::optional<InsideFolder> folder;
  std::optional<FolderLock> running;

  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging();

  // Makes the folder `name` (import_protocol.h names it) in `levels`, first removing what a
  // process that had this PID before left there. False with one line in `error`.
  bool Begin(const InsideFolder& levels, std::string name, std::string& error);
};

// The first id a player's level may have: kFirstPlayerLevelId, or past a shipped id (of
// `assets`/levels.json) that reaches it.
int32_t FirstFreeId(const std::filesystem::path& assets);

// The first id of a song's levels about to be kept: from `firstFree` (FirstFreeId), past
// every id the catalogue gives (its nextId, its entries, a left-out one's too) and every file
// of `levels`' Maps/, Musics/ and Analysis/, so a file no entry names (a job killed before it
// wrote the catalogue) is never written over. nullopt when the song's kDifficultyCount ids in
// a row would pass INT32_MAX: the player's levels have used every id.
std::optional<int32_t> NextFreeId(int32_t firstFree, const InsideFolder& levels,
                                  const PlayerCatalogue& catalogue);

}  // namespace zb
