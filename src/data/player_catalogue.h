#pragma once
// The player's catalogue: <data dir>/levels/levels.json, the level file of the songs the
// player imported. The one reader of it: the boot screen, the track builder, the menu and the
// import all read it here.
//
// It is the level file's format, for a player's levels only, plus "gain", "file" and
// "songHash"; and "nextId", the id the next import is given. The player may edit the file, so
// every field is checked, and a level with a bad field is left out with one line that names
// the file, the entry and the field; the other levels play. A file that cannot be read at
// all (not JSON, no object at its root, "Level" not a list) gives one line and no levels, and
// is left as it is: the shipped game runs, and an import refuses to write over it.
//
// Each level object:
//   "id"      a whole number from kFirstPlayerLevelId, unique in the file (a JSON number, or a
//             string holding one, as the level file reads numbers)
//   "name"    text of 1 to kLongestLevelName bytes, no control characters
//   "speed"   a number (or a string holding one) of kSlowestSpeed ... kFastestSpeed
//   "type", "price"   absent or 0: a player's level is free
//   "line_1" .. "line_5"   text, joined into the level string: "0", then '1', '2' or '3' a tap
//   "gain"    absent (1) or a number of kLowestGain ... kHighestGain
//   "file"    absent or text: the file the song was imported from
//   "songHash"  absent or 16 hex digits: the song file's hash, to know it again
//   "songId"  absent or an id: the first id of the song the level is one map of (an import
//             lays each song three times, easy, normal and hard, under three ids in a row);
//             the song's analysis is "Analysis/<songId>.json". Absent: a song of one map.
//   "difficulty"  absent or "easy", "normal" or "hard": which of the song's maps it is
//   "bpm"     absent or a number of kSlowestBpm ... kFastestBpm: the tempo the map is laid at
//   "tempo"   absent (1) or 0.5, 1, 1.5 or 2: the player's correction of the tempo heard
// Nesting deeper than kDeepestNesting is no level's: such an entry is left out, and the deep
// part is never kept in memory.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zb {

inline constexpr int32_t kFirstPlayerLevelId = 10001;
inline constexpr size_t kLongestLevelName = 80;                    // bytes
inline constexpr float kSlowestSpeed = 100, kFastestSpeed = 2000;  // world units a second
// The import's gains lie within -24 ... +12 dB, written to four decimals.
inline constexpr float kLowestGain = 0.063f, kHighestGain = 3.99f;
inline constexpr int kDeepestNesting = 16;
inline constexpr double kSlowestBpm = 20, kFastestBpm = 500;
// The difficulties of a song, in the order of their ids ("songId", "songId" + 1, + 2).
inline constexpr const char* kDifficultyNames[] = {"easy", "normal", "hard"};
inline constexpr int kDifficultyCount = 3;
// The tempo corrections a player can choose: as heard, twice, half and three halves.
inline constexpr double kTempoChoices[] = {1, 2, 0.5, 1.5};

// One of the player's levels, as its catalogue entry holds it.
struct PlayerLevel {
  int32_t id = 0;
  std::string name;
  float speed = 0;
  float gain = 1;          // multiplies the song's volume so it plays as loud as the shipped
  std::string strLine;     // the level string
  std::string sourceFile;  // the file name the song was imported from
  std::string songHash;    // the song file's hash (FileBytesHash), empty when not known
  int32_t songId = 0;      // the song's first id; 0 for a song of one map
  int difficulty = -1;     // 0 easy, 1 normal, 2 hard (kDifficultyNames); -1 when not said
  double bpm = 0;          // the tempo the map is laid at; 0 when not known
  double tempo = 1;        // the player's correction of the tempo heard (kTempoChoices)
  // The song's first id: its own for a song of one map.
  int32_t SongOf() const { return songId ? songId : id; }
};

struct PlayerCatalogue {
  // False when the file exists but is no catalogue; `problem` then says why in one line.
  bool readable = true;
  std::string problem;
  std::vector<PlayerLevel> levels;   // the entries that passed every check, in file order
  std::vector<std::string> skipped;  // one line for each entry left out, and for a bad nextId
  // The highest id any entry gives, a left-out one's too, so no id is handed out twice.
  int32_t highestId = 0;
  int32_t nextId = 0;  // the file's "nextId", 0 when absent or bad
  // The file as read (the deep parts dropped), so that a change writes back every entry,
  // the ones left out too.
  nlohmann::ordered_json root = {{"Level", nlohmann::ordered_json::array()}};

  const PlayerLevel* Find(int32_t id) const;
};

// Reads the catalogue's text; `file` is the name the lines give. Logs nothing.
PlayerCatalogue ReadPlayerCatalogue(const std::string& text, const std::string& file);
// The catalogue of a file that is there but cannot be read (`why`: a short reason).
PlayerCatalogue UnreadablePlayerCatalogue(const std::string& file, const std::string& why);

// Logs the catalogue's problem and the lines of its left-out entries, each line once in the
// game's run however often the catalogue is read.
void ReportPlayerCatalogue(const PlayerCatalogue& catalogue);
// Tests: the lines count as not yet said.
void ForgetReportedCatalogueLines();

// Why `entry` is no player's level (the first bad field, in words, as a left-out entry's line
// gives it), or empty when it is one: `level` then holds it. The catalogue's own check, for
// the other files that carry a player's level.
std::string CheckPlayerLevelEntry(const nlohmann::ordered_json& entry, PlayerLevel& level);

// The catalogue entry of `level` (the level file's keys, type and price 0).
nlohmann::ordered_json PlayerLevelJson(const PlayerLevel& level);

// FNV-1a (64 bits, 16 hex digits) of `bytes`, continued from `hash`.
uint64_t HashBytes(std::string_view bytes, uint64_t hash = 1469598103934665603ull);
std::string HashText(uint64_t hash);

}  // namespace zb
