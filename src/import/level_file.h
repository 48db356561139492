#pragma once
// A level as one file, to hand to a friend: NAME.zigbeat, a zip holding
//
//   level.json         the format's version, the song's name, tempo, gain and hash, and for
//                      each of its maps (easy, normal, hard, or one map of a shipped song) the
//                      ball's speed and the level string
//   song.EXT           the song file as it was imported (.ogg, .wav, .flac, .mp3 or .opus)
//   maps/D.json        the map of each difficulty D (easy, normal, hard; "map" for a song of one)
//   picture.png        a small picture of the map, for a file manager or a page that lists it
//
// docs/level-file.md writes the format down, with its version rule: a newer minor version
// opens, a newer major one is refused.
//
// The file comes from outside, so it is read as hostile: an entry that climbs out (".."), an
// absolute path, a link, a name given twice, more than kMaxLevelFileEntries entries, sizes
// (declared or real) over kMaxLevelFileUnpacked in all, a compression ratio over
// kMaxLevelFileRatio, a missing or an extra file, a level.json that fails the checks of the
// player's catalogue, a song that is not the one level.json names: each is refused with one
// line. The entries' names are only ever compared with the names above; nothing is written
// where an entry's name says.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/player_catalogue.h"

namespace zb {

inline constexpr const char* kLevelFileExtension = ".zigbeat";
// The format this game writes. A file of a newer minor version opens (its new keys are left
// aside); one of a newer major version is refused.
inline constexpr int kLevelFileMajor = 1, kLevelFileMinor = 0;
inline constexpr size_t kMaxLevelFileEntries = 16;
inline constexpr uint64_t kMaxLevelFileUnpacked = 200ull * 1024 * 1024;  // all entries, bytes
inline constexpr double kMaxLevelFileRatio = 100;  // unpacked bytes for one packed byte
inline constexpr size_t kMaxLevelJsonBytes = 1024 * 1024;
inline constexpr size_t kMaxLevelPictureBytes = 1024 * 1024;

// Whether `file` is named as a level file (".zigbeat", any case).
bool IsLevelFileName(const std::filesystem::path& file);

// What a level file holds. `levels` carry everything of a catalogue entry but their ids (the
// file's own: kFirstPlayerLevelId + difficulty, songId kFirstPlayerLevelId; a song of one map
// has kFirstPlayerLevelId and no songId); the opening game gives them ids of its own.
struct LevelFileContents {
  std::vector<PlayerLevel> levels;  // easy first
  std::vector<std::string> maps;    // each level's map (the template's text), in that order
  std::string songExtension;        // ".ogg"
  std::string song;                 // the song file's bytes
  std::string picture;              // a PNG
  int minor = kLevelFileMinor;      // the file's minor version
};

// The bytes of a level file holding `contents`. nullopt with one line in `error`.
std::optional<std::string> LevelFileBytes(const LevelFileContents& contents, std::string& error);

// Reads and checks a level file's bytes; `shown` names the file in the line. nullopt with
// one line in `error` (naming `shown`). Touches no file.
std::optional<LevelFileContents> ReadLevelFileBytes(std::string_view bytes,
                                                    const std::string& shown, std::string& error);
// The same for a file on disk: a regular file of at most kMaxLevelFileUnpacked bytes.
std::optional<LevelFileContents> ReadLevelFile(const std::filesystem::path& file,
                                               std::string& error);

// The map's name in the file for a level of difficulty `difficulty` (-1: a song of one map).
std::string LevelFileMapName(int difficulty);

}  // namespace zb
