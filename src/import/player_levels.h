#pragma once
// The player's own levels: songs the player imported, each a level of the catalogue that
// lives in the data folder, never in the game's assets.
//
//   <data dir>/levels/levels.json      the player's catalogue (data/player_catalogue.h: the
//                                      level file's format, plus "gain", "file", "songHash"
//                                      and "nextId")
//   <data dir>/levels/Maps/<id>.json   the map, laid by the game's batch authoring
//   <data dir>/levels/Musics/<id>.ext  the song, copied unchanged
//
// The folder is laid out like the assets, so the game finds a player's map and song by the
// same "Maps/<id>" and "Musics/<id>" paths as a shipped one. Player ids start at
// kFirstPlayerLevelId and are never reused, so they never meet a shipped id and their
// progress keys ("Key Star Level<id>", ...) are their own.
//
//   <data dir>/levels/.lock            the folder's lock (platform/inside_folder.h): choosing
//                                      an id, moving a level's files in, writing the catalogue,
//                                      a removal and an authoring save happen while it is held,
//                                      so the games that share the folder take turns
//   <data dir>/levels/.import-PID-N/   an import at work (import_protocol.h names it) (gone when it ends; a start of the
//                                      game clears one whose import no longer runs)
//
// Every file written or removed under the folder is reached through the folder's own
// descriptor without following a link: a Maps or Musics that is a link is refused.
//
// The seam the menu uses: List() for the cards, Import() for a dropped file (with a progress
// callback), Remove() for a card's ×. Every call reads the folder afresh; nothing is cached.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/player_catalogue.h"
#include "import/import_protocol.h"
#include "import/song_analysis.h"

namespace zb {

class ProgressStore;

enum class ImportDifficulty { kEasy, kNormal, kHard };

// The last check of the imported levels before they are kept: plays each level of `ids`
// (their catalogue, maps and song already in `folder`, laid out as above) and says, for each
// in turn, what failed, or nothing when it was won with 3 stars at every frame rate that
// matters. All of them at once, so a check can play them side by side. The play scene lives
// in a room above this one, so the app hands the check in with the request.
using LevelCheck = std::function<std::vector<std::string>(const std::filesystem::path& folder,
                                                          const std::vector<int>& ids)>;

// Everything one import is asked. The import reads no setting of the process (none left by an
// import before it) and writes nothing but the levels folder; what the check does is the
// caller's.
struct ImportRequest {
  std::filesystem::path song;  // any file libsndfile reads
  ImportDifficulty difficulty = ImportDifficulty::kNormal;
  // The level's name, UTF-8 (refused otherwise); when not given, the file's stem with any
  // byte that is not UTF-8 replaced.
  std::optional<std::string> name;
  // Imports a song the player already has as a level once more (else the import says so and
  // writes nothing).
  bool again = false;
  // Asked once every map is laid and checked, before anything is kept: false drops it all
  // (nothing is written, the result is `cancelled`). Unset: it is kept.
  std::function<bool(const ImportPreview&)> keep;
  // The tempo asked for (--bpm) and who is told the pulse the beat finder lays.
  PulseSettings pulse;
  // Run on every level laid before it is kept; a level it fails is not kept. Unset: the
  // levels are kept unchecked.
  LevelCheck check;
};

// Progress of one import: `done` from 0 to 1 and what is being done ("finding the beats").
// Called on the importing thread.
using ImportProgress = std::function<void(double done, const std::string& step)>;

struct ImportResult {
  bool ok = false;
  PlayerLevel level;             // when ok (the difficulty asked for), or the song's level
  std::vector<PlayerLevel> levels;  // when ok: every difficulty kept, easy first
  bool alreadyImported = false;  // not ok: the song is `level` already; nothing was written
  bool cancelled = false;        // not ok: the request's `keep` said no; nothing was written
  std::string error;             // one line when not ok; nothing was written then
};

// A tempo correction as the card shows it: "×2", "÷2", "×3/2", "×1".
std::string TempoName(double tempo);

class PlayerLevelStore {
 public:
  // `dataDir` is the game's data folder (where progress.db lives); the levels live in its
  // "levels" folder. `assets` is the game's assets folder (its levels.json names the shipped
  // ids to keep clear of, and its templates lay the map).
  PlayerLevelStore(std::filesystem::path dataDir, std::filesystem::path assets);

  static std::filesystem::path FolderIn(const std::filesystem::path& dataDir);
  const std::filesystem::path& folder() const { return folder_; }

  // The player's levels in the order they were imported. A missing folder is no levels; a
  // broken catalogue gives one warning line and no levels, a bad entry one line and is left
  // out (each line once in the game's run).
  std::vector<PlayerLevel> List() const;

  // What a killed import left: its staging folder, when its import no longer runs.
  void CleanLeftovers() const;

  // Reads the song, finds its beats, lays and checks the level, then keeps it: the song, the
  // map and the catalogue entry appear together, or (on any failure) nothing is written.
  // The work happens in a hidden staging folder inside the levels folder; the level's id is
  // chosen at the end, under the folder's lock, past every id the catalogue or a file in
  // Maps/ or Musics/ holds. A song the catalogue already has (the same file's bytes) is
  // not imported again unless `request.again`.
  //
  // Call it from a process of its own: laying the map runs the authoring scene, and the
  // app's check plays the level, both on the game's statics (the managers). The laying reads
  // the level files into a catalogue of its own and writes nothing to stdout, and all a call
  // is asked comes with its request, so imports one after another in a process are each as
  // asked.
  // The game itself runs `zigbeat --import FILE --preview` as a child and reads its lines
  // (import_protocol.h): progress, the preview it answers "keep" or "cancel" to, then
  // "imported level ID: NAME", or one error line on stderr and exit code 1.
  ImportResult Import(const ImportRequest& request, const ImportProgress& progress = {}) const;

  // Deletes level `id`'s song, map (and an authoring save's Maps/<id>.json.bak) and catalogue
  // entry and, with a store, its progress keys ("Key Lock Level", "Key Star Level" and
  // "Key Perfect" + id, forgotten by the store, so it keeps no trace of them). False (and
  // `error`, one line) when the player has no such level, the catalogue cannot be written, or
  // Maps or Musics is a link or no folder: then nothing is deleted.
  bool Remove(int id, ProgressStore* store, std::string& error) const;

  // Lays the maps of level `id`'s song again at `tempo` times the tempo the import heard (one
  // of kTempoChoices), from the analysis kept with it (no decoding, no play-through): each
  // difficulty keeps its id, stars and percent. The chosen tempo and the beats the maps are
  // laid on are kept with the levels. False and one line in `error` (nothing changed) when
  // the song has no analysis, a damaged one, or gives no level at that tempo.
  bool Retempo(int id, double tempo, std::string& error) const;

 private:
  std::filesystem::path dataDir_, assets_, folder_;
};

}  // namespace zb
