/*
 * Turns levels into the contents of a level file and back into levels of the player's folder.
 * Going out, ExportedContents collects the maps and the song from the shipped assets or, under the
 * folder's lock, from the player's catalogue. Coming in, OpenLevelFile reads and checks the file,
 * stages its song and decodes it, then takes the lock and writes maps, songs and last the
 * catalogue. That order matters: what fails before the catalogue's write adds no level to it.
 * ExportedLine and ReadExportedLine are a pair, one writing the line that the other takes a path
 * from.
 */
#include "import/level_file_store.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "import/import_protocol.h"
#include "import/levels_folder.h"
#include "platform/file_read.h"
#include "platform/inside_folder.h"
#include "platform/log.h"
#include "platform/sound/audio_clip.h"
#include "platform/utf8_text.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The shipped level `id` as assets/levels.json gives it, or nullopt.
std::optional<PlayerLevel> ShippedLevel(const fs::path& assets, int id, std::string& error) {
  std::string text, why;
  if (!ReadWholeFile(assets / "levels.json", kMaxLevelFileBytes, text, why)) {
    error = (assets / "levels.json").string() + ": " + why;
    return std::nullopt;
  }
  // With false as the third argument a syntax error gives a discarded value instead of an
  // exception; is_object() then fails, so broken text ends in the same error as a missing "Level".
  const json root = json::parse(text, nullptr, false);
  if (!root.is_object() || !root.contains("Level") || !root["Level"].is_array()) {
    error = (assets / "levels.json").string() + " holds no levels";
    return std::nullopt;
  }
  for (const json& entry : root["Level"]) {
    // Entries without a whole-number id are passed over, not refused. The comparison is made in 64
    // bits, so a huge id is not cut down to one that happens to match.
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_number_integer() ||
        entry["id"].get<int64_t>() != id)
      continue;
    PlayerLevel level;
    level.id = id;
    if (entry.contains("name") && entry["name"].is_string()) level.name = entry["name"];
    if (entry.contains("speed") && entry["speed"].is_number())
      level.speed = entry["speed"].get<float>();
    // The level string is joined from line_1 to line_5 with nothing between; an absent one is
    // skipped, so "ab" in line_1 and "cd" in line_3 give "abcd".
    for (int k = 1; k <= 5; ++k)
      if (auto line = entry.find("line_" + std::to_string(k));
          line != entry.end() && line->is_string())
        level.strLine += line->get<std::string>();
    return level;
  }
  error = "there is no level " + std::to_string(id);
  return std::nullopt;
}

// The song file of level `id` in `folder`'s Musics/, never through a link: its bytes and
// extension.
bool ReadSong(const InsideFolder& folder, int id, std::string& bytes, std::string& extension,
              std::string& error) {
  std::optional<InsideFolder> musics = folder.Sub("Musics", false, error);
  if (!musics) return false;
  // The order of kExtensions decides when a level has songs of two kinds. A name that is no plain
  // file is passed over, but a file that is there and does not read ends the search with its
  // error.
  for (std::string_view ext : AudioClipCache::kExtensions) {
    const std::string name = std::to_string(id) + std::string(ext);
    if (musics->KindOf(name) != InsideFolder::Kind::kFile) continue;
    std::string why;
    if (!ReadWholeFile(musics->path() / name, kMaxLevelFileUnpacked, bytes, why)) {
      error = (musics->path() / name).string() + ": " + why;
      return false;
    }
    extension = ext;
    return true;
  }
  error = "level " + std::to_string(id) + " has no song in " + musics->path().string();
  return false;
}

bool ReadMap(const InsideFolder& folder, int id, std::string& text, std::string& error) {
  std::optional<InsideFolder> maps = folder.Sub("Maps", false, error);
  if (!maps) return false;
  const std::string name = std::to_string(id) + ".json";
  std::string why;
  // ReadWholeFile runs only for a plain file, so `why` stays empty for a missing map or a link,
  // and the line then names the path without a reason.
  if (maps->KindOf(name) != InsideFolder::Kind::kFile ||
      !ReadWholeFile(maps->path() / name, kMaxTemplateBytes, text, why)) {
    error = "level " + std::to_string(id) + " has no map that reads (" +
            (maps->path() / name).string() + (why.empty() ? "" : ": " + why) + ")";
    return false;
  }
  return true;
}

}  // namespace

std::string ExportedLine(int id, const fs::path& file) {
  return "exported level " + std::to_string(id) + " to " + file.string();
}

// Takes the path from what ExportedLine wrote; the id is not checked. The search for " to " starts
// after the prefix and stops at the first, so "exported level 7 to a to b.zigbeat" gives "a to
// b.zigbeat". A line with nothing after " to " gives nullopt.
std::optional<fs::path> ReadExportedLine(const std::string& line) {
  constexpr std::string_view kPrefix = "exported level ";
  if (line.rfind(kPrefix, 0) != 0) return std::nullopt;
  const size_t to = line.find(" to ", kPrefix.size());
  if (to == std::string::npos || to + 4 >= line.size()) return std::nullopt;
  return fs::path(line.substr(to + 4));
}

// Makes a file name from a level's name: "a/b: c?" becomes "a_b_ c_.zigbeat". The separators are
// replaced before leading dots go, so "../x" turns into ".._x" and ends as "_x". Bytes of 0x80 and
// up pass, which keeps UTF-8 letters whole.
std::string LevelFileNameFor(const std::string& levelName) {
  std::string name = WithBadBytesReplaced(levelName);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' ||
        c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      c = '_';
  // No hidden file, and no "..".
  while (!name.empty() && (name[0] == '.' || name[0] == ' ')) name.erase(0, 1);
  // A name of dots and spaces alone has been eaten up by now, as has one that was empty from the
  // start.
  if (name.empty()) name = "level";
  return name + kLevelFileExtension;
}

// Fills `levels` and `maps` side by side: maps[k] belongs to levels[k], so whatever reorders the
// levels must come before the maps are read. Ids below kFirstPlayerLevelId are looked up in the
// assets, the others in the player's folder.
std::optional<LevelFileContents> ExportedContents(const fs::path& dataDir, const fs::path& assets,
                                                  int id, std::string& error) {
  LevelFileContents contents;
  if (id < kFirstPlayerLevelId) {
    // A shipped level: its one map and its song, which are ours to give.
    std::optional<PlayerLevel> level = ShippedLevel(assets, id, error);
    if (!level) return std::nullopt;
    std::optional<InsideFolder> folder = InsideFolder::Open(assets, false, error);
    if (!folder) return std::nullopt;
    std::string map;
    if (!ReadSong(*folder, id, contents.song, contents.songExtension, error) ||
        !ReadMap(*folder, id, map, error))
      return std::nullopt;
    // Taken from the very bytes that go into the file, so the hash and the song agree.
    level->songHash = HashText(HashBytes(contents.song));
    contents.levels.push_back(*level);
    contents.maps.push_back(std::move(map));
    return contents;
  }
  const fs::path levelsPath = PlayerLevelStore::FolderIn(dataDir);
  std::error_code ec;
  // Asked before opening, so a player who has no levels folder yet gets the same line as for an
  // unknown id.
  if (!fs::is_directory(levelsPath, ec)) {
    error = "the player has no level " + std::to_string(id);
    return std::nullopt;
  }
  std::optional<InsideFolder> levels = InsideFolder::Open(levelsPath, false, error);
  if (!levels) return std::nullopt;
  // Read under the lock: a removal or a change of tempo does not change the files half-way.
  std::optional<FolderLock> lock = levels->Lock(error);
  if (!lock) return std::nullopt;
  const PlayerCatalogue catalogue = ReadCatalogueIn(*levels);
  if (!catalogue.readable) {
    error = catalogue.problem;
    return std::nullopt;
  }
  const PlayerLevel* asked = catalogue.Find(id);
  if (!asked) {
    error = "the player has no level " + std::to_string(id);
    return std::nullopt;
  }
  const int32_t song = asked->SongOf();
  // Asking for one difficulty takes every difficulty of its song. A level with difficulty -1 comes
  // along only when it is the one asked for. The asked level itself always passes, so front()
  // below has something to return.
  for (const PlayerLevel& level : catalogue.levels)
    if (level.SongOf() == song && (level.difficulty >= 0 || level.id == id))
      contents.levels.push_back(level);
  std::sort(contents.levels.begin(), contents.levels.end(),
            [](const PlayerLevel& a, const PlayerLevel& b) { return a.difficulty < b.difficulty; });
  // Each map has a song file under its own id, but they hold one song, so the first level's is
  // read for all.
  if (!ReadSong(*levels, contents.levels.front().id, contents.song, contents.songExtension, error))
    return std::nullopt;
  const std::string hash = HashText(HashBytes(contents.song));
  for (PlayerLevel& level : contents.levels) {
    std::string map;
    if (!ReadMap(*levels, level.id, map, error)) return std::nullopt;
    contents.maps.push_back(std::move(map));
    // Replaces the catalogue's hash with that of the bytes just read.
    level.songHash = hash;
  }
  return contents;
}

// The long work, reading and decoding, is done without the lock; what was learnt from the
// catalogue by then is asked again once the lock is held.
ImportResult OpenLevelFile(const fs::path& dataDir, const fs::path& assets, const fs::path& file,
                           bool again, const ImportProgress& progress) {
  ImportResult result;
  auto fail = [&](std::string why) {
    result.error = std::move(why);
    return result;
  };
  auto report = [&](double done, const char* step) {
    if (progress) progress(done, step);
  };
  const std::string shown = WithBadBytesReplaced(file.string());
  report(0.0, "reading the level file");
  std::string error;
  std::optional<LevelFileContents> contents = ReadLevelFile(file, error);
  if (!contents) return fail(error);
  const std::string& name = contents->levels.front().name;
  if (!NameStaysInside(name))
    return fail(shown + ": the name \"" + name + "\" in level.json cannot be a level's name " +
                "(no folders, no \"..\"); nothing is imported");
  // `name` and `hash` refer into contents->levels, so that vector must stay unchanged to the end;
  // the new ids go into a copy, `kept`.
  const std::string& hash = contents->levels.front().songHash;
  const std::string brokenCatalogue = "the player's level file " +
                                      (PlayerLevelStore::FolderIn(dataDir) / kCatalogueFile).string() +
                                      " cannot be read; move it aside to import again";
  // Still a failure with an error line, but it also hands back the level already there, so a
  // caller can tell this case from a broken file.
  auto already = [&](const PlayerLevel& same) {
    result.alreadyImported = true;
    result.level = same;
    return fail(shown + ": already imported as level " + std::to_string(same.id) + " (" +
                same.name + "); --again imports it once more");
  };

  // A refused file leaves no trace: a levels folder made for it goes again, empty.
  const fs::path levelsPath = PlayerLevelStore::FolderIn(dataDir);
  std::error_code ec;
  // Declared before `levels` and `staging`, so its destructor runs after theirs, on every return.
  // `path` is set only if the folder was absent at the start; one that was there before is not
  // touched.
  struct MadeFolder {
    fs::path path;
    bool keep = false;
    ~MadeFolder() {
      std::error_code ignored;
      if (!path.empty() && !keep) fs::remove(path, ignored);  // only when empty
    }
  } made;
  if (!fs::exists(levelsPath, ec)) made.path = levelsPath;
  std::optional<InsideFolder> levels = InsideFolder::Open(levelsPath, true, error);
  if (!levels) return fail(error);
  {
    const PlayerCatalogue catalogue = ReadCatalogueIn(*levels);
    if (!catalogue.readable) return fail(brokenCatalogue);
    // An early look without the lock, to spare a repeated song the staging and decoding.
    if (const PlayerLevel* same = SameSong(catalogue, hash); same && !again) return already(*same);
  }

  report(0.3, "checking the song");
  static int stagingCount = 0;
  Staging staging;
  // The process id keeps two running games apart, the counter two openings in one process: "f1",
  // then "f2".
  if (!staging.Begin(*levels, StagingFolderName(getpid(), "f" + std::to_string(++stagingCount)),
                     error))
    return fail(error);
  const std::string songName = "song" + contents->songExtension;
  if (!staging.folder->WriteWhole(songName, contents->song, error)) return fail(error);
  // The bytes are on disk now. clear() alone would keep the buffer, which can be near the size
  // limit, while the decoder needs memory of its own.
  contents->song.clear();
  contents->song.shrink_to_fit();
  {
    // Decoded as the game decodes a song it plays: one that does not is no level.
    LogCapture said;
    const AudioClip clip = DecodeAudioFileForStreaming(staging.folder->path() / songName, songName);
    if (clip.empty() || clip.frames() <= 0) {
      std::string why = said.text();
      while (!why.empty() && why.back() == '\n') why.pop_back();
      // Keeps the first line of the log and cuts it after the quoted path: "cannot read
      // '/tmp/song.ogg': bad header" becomes "song.ogg: bad header".
      if (const size_t cut = why.find('\n'); cut != std::string::npos) why.resize(cut);
      // The decoder names the staging copy; the player knows the song by the file's name.
      if (const size_t named = why.find("': "); named != std::string::npos)
        why = songName + ": " + why.substr(named + 3);
      return fail(shown + ": its song does not decode" + (why.empty() ? "" : " (" + why + ")") +
                  "; nothing is imported");
    }
  }

  report(0.8, "keeping it");
  // From here to the catalogue's write the folder is this opening's alone.
  std::optional<FolderLock> lock = levels->Lock(error);
  if (!lock) return fail(error);
  PlayerCatalogue catalogue = ReadCatalogueIn(*levels);
  if (!catalogue.readable) return fail(brokenCatalogue);
  // Another import may have added the same song while this one was decoding; under the lock the
  // answer holds until the write.
  if (const PlayerLevel* same = SameSong(catalogue, hash); same && !again) return already(*same);
  std::optional<InsideFolder> maps = levels->Sub("Maps", true, error);
  if (!maps) return fail("cannot keep the level: " + error);
  std::optional<InsideFolder> musics = levels->Sub("Musics", true, error);
  if (!musics) return fail("cannot keep the level: " + error);
  const std::optional<int32_t> next = NextFreeId(FirstFreeId(assets), *levels, catalogue);
  if (!next) return fail("the player's levels have used every id; no level is added");
  const int32_t base = *next;

  std::vector<std::pair<const InsideFolder*, std::string>> written;
  // A file enters `written` only after its write succeeded, so this removes just what this call
  // made. Failures to remove go to `ignored`, leaving the first reason in `error` for the line
  // shown. The pointers lead to `maps` and `musics`, which must outlive it.
  auto undo = [&] {
    std::string ignored;
    for (const auto& [folder, written_file] : written) folder->Remove(written_file, ignored);
  };
  std::vector<PlayerLevel> kept = contents->levels;
  std::string firstSong;
  for (size_t k = 0; k < kept.size(); ++k) {
    PlayerLevel& level = kept[k];
    // With base 40, easy, normal and hard get 40, 41 and 42, all with songId 40. A song of one map
    // has difficulty -1, which max() lifts to 0: id 40, songId 0.
    level.id = base + std::max(level.difficulty, 0);
    level.songId = level.difficulty >= 0 ? base : 0;
    // A source named in the level file is kept; the level file's own name only fills a gap.
    if (level.sourceFile.empty()) level.sourceFile = WithBadBytesReplaced(file.filename().string());
    const std::string mapName = std::to_string(level.id) + ".json";
    const std::string songFile = std::to_string(level.id) + contents->songExtension;
    if (!maps->WriteWhole(mapName, contents->maps[k], error)) {
      undo();
      return fail("cannot keep the level: " + error);
    }
    written.emplace_back(&*maps, mapName);
    // One copy of the song, named once for each map (a hard link where the folder allows one).
    const bool songIn = firstSong.empty()
                            ? musics->MoveIn(*staging.folder, songName, songFile, error)
                            : musics->LinkIn(*musics, firstSong, songFile, error) ||
                                  musics->CopyIn(musics->path() / firstSong, songFile, error);
    if (!songIn) {
      undo();
      return fail("cannot keep the level: " + error);
    }
    written.emplace_back(&*musics, songFile);
    if (firstSong.empty()) firstSong = songFile;
  }
  // The catalogue is the last file written: until it names the levels, they are not there.
  json root = catalogue.root;
  // Added to the root as it was read under the lock, so the levels and keys already there stay.
  for (const PlayerLevel& level : kept) root["Level"].push_back(PlayerLevelJson(level));
  // Moves on by a whole set of difficulties even for a single map, so the next song's ids cannot
  // run into these. The sum is made in 64 bits, as it could overflow near the end of the 32-bit
  // ids.
  root["nextId"] = int64_t{base} + kDifficultyCount;
  if (!WriteCatalogue(*levels, root, error)) {
    undo();
    return fail("cannot keep the level in " + levels->path().string() + ": " + error);
  }
  lock.reset();
  // Only now does a folder made for this opening stay; each earlier return leaves it to
  // MadeFolder.
  made.keep = true;
  report(1.0, "done");
  result.ok = true;
  result.levels = kept;
  // The level handed back is the normal one (difficulty 1) if the file has it, otherwise the
  // first: from easy and hard, easy.
  result.level = kept.front();
  for (const PlayerLevel& level : kept)
    if (level.difficulty == 1) result.level = level;
  return result;
}

}  // namespace zb
