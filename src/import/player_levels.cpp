#include "import/player_levels.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "data/data_manager.h"
#include "import/level_plan.h"
#include "import/levels_folder.h"
#include "import/song_analysis.h"
#include "import/song_tempo.h"
#include "import/stored_analysis.h"
#include "platform/compat/threads.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/inside_folder.h"
#include "platform/log.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/store/progress_store.h"
#include "platform/templates.h"
#include "platform/utf8_text.h"
#include "platform/world.h"
#include "track/batch_authoring.h"
#include "track/track_room.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The frame time the map is laid at. Each press carries its own time and the track builder
// lays the corner at that time, so the frame time does not move a corner.
constexpr double kLayingFrame = 1.0 / 60;

// FNV-1a of the whole song file, read a piece at a time; nullopt and why (after the file's
// name) when it cannot be read. A device or a pipe is never read: it may never end.
std::optional<std::string> SongFileHash(const fs::path& song, std::string& why) {
  why = ": cannot be read";
  const int fd = open(song.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = ": not a regular file";
    return std::nullopt;
  }
  uint64_t hash = HashBytes({});
  std::vector<char> buffer(1 << 16);
  ssize_t got;
  while ((got = read(fd, buffer.data(), buffer.size())) > 0)
    hash = HashBytes(std::string_view(buffer.data(), static_cast<size_t>(got)), hash);
  close(fd);
  if (got < 0) return std::nullopt;
  return HashText(hash);
}

// A level's name made from the song file's stem: a label only (the files go by id), so any
// byte that is not UTF-8 is replaced, control characters become spaces, and a long one is cut
// at a character.
std::string NameFromFile(const fs::path& song) {
  std::string name = WithBadBytesReplaced(song.stem().string());
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  if (name.size() > kLongestLevelName) {
    size_t cut = kLongestLevelName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? "song" : name;
}

// The song file's extension as the clip lookup knows it, or empty.
std::string SongExtension(const fs::path& song) {
  std::string ext = song.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (ext == ".oga") ext = ".ogg";
  for (std::string_view known : AudioClipCache::kExtensions)
    if (ext == known) return ext;
  return {};
}

// Lays level `id`'s map with the game's batch authoring, in a world of its own whose player
// folder is `staging` (where the level's catalogue and song already lie and the map is
// saved). The authoring scene reads the level files into a catalogue of the laying's own,
// and its summary line is written nowhere: the import's output is the protocol's alone.
bool LayMap(const fs::path& assets, const fs::path& staging, int id, std::string& error) {
  TemplateLibrary library(assets);
  library.SetPlayerFolder(staging, /*saveThere=*/true);
  std::unique_ptr<AudioDevice> audio = MakeSilentAudioDevice();
  Services services;
  services.assets = assets;
  services.playerLevels = staging;
  services.templates = &library;
  services.audio = audio.get();
  // No clip cache: the laying needs the taps, not the sound, and decoding the song again
  // would cost as long as finding its beats.
  services.clips = nullptr;
  int code = 1;
  {
    AudioClockSystem clock;  // outlives the world, which still calls it as it closes
    World world(services);
    world.AddSystem(&clock);
    RegisterSoundComponents();
    RegisterTrackRoom(world);
    std::deque<InfoDataLevel> catalogue;
    BatchAuthoringOutput quiet;
    quiet.summary = nullptr;
    quiet.catalogue = &catalogue;
    code = RunBatchAuthoring(world, id, (staging / "level.taps").string(), kLayingFrame, quiet);
  }
  std::error_code ec;
  if (code != 0 || !fs::exists(staging / "Maps" / (std::to_string(id) + ".json"), ec)) {
    error = "the map could not be laid";
    return false;
  }
  return true;
}

// Staging folders of imports that no longer run go: their process is gone, or they hold a
// running mark no process has locked (a PID used again by another program is no import).
void RemoveAbandonedStaging(const InsideFolder& folder) {
  for (const std::string& name : folder.Names()) {
    const std::optional<long> pid = StagingFolderPid(name);
    if (!pid) continue;
    bool abandoned = *pid <= 0 || (kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH);
    if (!abandoned) {
      std::string why;
      if (std::optional<InsideFolder> staging = folder.Sub(name, false, why))
        abandoned = staging->KindOf(kRunningFile) == InsideFolder::Kind::kFile &&
                    staging->TryLock(kRunningFile, /*create=*/false).has_value();
    }
    if (abandoned) folder.RemoveTree(name);
  }
}

// A player's level asked for by its id: the levels folder, its catalogue and the song the
// level is one difficulty of; the catalogue read under the folder's lock when `locked`.
// nullopt with one line in `error` when there is no such level or the catalogue cannot be
// read.
struct AskedLevel {
  std::optional<InsideFolder> levels;
  std::optional<FolderLock> lock;
  PlayerCatalogue catalogue;
  int32_t song = 0;
};
std::optional<AskedLevel> FindAskedLevel(const fs::path& folder, int id, bool locked,
                                         std::string& error) {
  const std::string noSuch = "the player has no level " + std::to_string(id);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = noSuch;
    return std::nullopt;
  }
  AskedLevel asked;
  asked.levels = InsideFolder::Open(folder, false, error);
  if (!asked.levels) return std::nullopt;
  if (locked) {
    asked.lock = asked.levels->Lock(error);
    if (!asked.lock) return std::nullopt;
  }
  asked.catalogue = ReadCatalogueIn(*asked.levels);
  if (!asked.catalogue.readable) {
    error = asked.catalogue.problem;
    return std::nullopt;
  }
  const PlayerLevel* level = asked.catalogue.Find(id);
  if (!level) {
    error = noSuch;
    return std::nullopt;
  }
  asked.song = level->SongOf();
  return asked;
}

}  // namespace

PlayerLevelStore::PlayerLevelStore(fs::path dataDir, fs::path assets)
    : dataDir_(std::move(dataDir)), assets_(std::move(assets)), folder_(FolderIn(dataDir_)) {}

fs::path PlayerLevelStore::FolderIn(const fs::path& dataDir) {
  return dataDir / "levels";
}

std::vector<PlayerLevel> PlayerLevelStore::List() const {
  std::error_code ec;
  if (!fs::exists(folder_, ec)) return {};
  std::string error;
  std::optional<InsideFolder> folder = InsideFolder::Open(folder_, false, error);
  if (!folder) {
    LogWarning(error);
    return {};
  }
  PlayerCatalogue catalogue = ReadCatalogueIn(*folder);
  ReportPlayerCatalogue(catalogue);
  return std::move(catalogue.levels);
}

void PlayerLevelStore::CleanLeftovers() const {
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return;
  std::string error;
  if (std::optional<InsideFolder> folder = InsideFolder::Open(folder_, false, error))
    RemoveAbandonedStaging(*folder);
}

ImportResult PlayerLevelStore::Import(const ImportRequest& request,
                                      const ImportProgress& progress) const {
  ImportResult result;
  auto fail = [&](std::string why) {
    result.error = std::move(why);
    return result;
  };
  auto report = [&](double done, const char* step) {
    if (progress) progress(done, step);
  };
  // Messages name the file as the player typed it, bytes that are not UTF-8 replaced.
  const std::string shown = WithBadBytesReplaced(request.song.string());
  if (request.name && !IsUtf8(*request.name))
    return fail("the name \"" + WithBadBytesReplaced(*request.name) +
                "\" (--name) is not UTF-8 text; give the level's name in UTF-8");
  const std::string name = request.name ? *request.name : NameFromFile(request.song);
  if (request.name && !NameStaysInside(name))
    return fail("the name \"" + name + "\" cannot be a level's name (no folders, no \"..\", " +
                "no control characters, at most 80 bytes)");
  std::error_code ec;
  // Whether it is a regular file is checked on the opened file, as it is decoded.
  if (!fs::exists(request.song, ec)) return fail(shown + ": no such file");
  const std::string extension = SongExtension(request.song);

  const std::string catalogueShown = (folder_ / kCatalogueFile).string();
  const std::string brokenCatalogue = "the player's level file " + catalogueShown +
                                      " cannot be read; move it aside to import again";
  std::string unreadable;
  const std::optional<std::string> songHash = SongFileHash(request.song, unreadable);
  if (!songHash) return fail(shown + unreadable);
  // The same song again is said at once, before the long work.
  if (fs::exists(folder_, ec)) {
    std::string error;
    std::optional<InsideFolder> folder = InsideFolder::Open(folder_, false, error);
    if (!folder) return fail(error);
    const PlayerCatalogue catalogue = ReadCatalogueIn(*folder);
    if (!catalogue.readable) return fail(brokenCatalogue);
    if (const PlayerLevel* same = SameSong(catalogue, *songHash); same && !request.again) {
      result.alreadyImported = true;
      result.level = *same;
      return fail(shown + ": already imported as level " + std::to_string(same->id) + " (" +
                  same->name + "); --again imports it once more");
    }
  }

  if (std::string missing = BeatFinderMissing(); !missing.empty()) return fail(missing);
  report(0.0, "reading the song");
  std::string error;
  std::optional<DecodedSong> song = DecodeSong(request.song, error);
  if (!song) return fail(error);
  if (extension.empty())
    return fail(shown +
                ": the game plays .ogg, .wav, .flac, .mp3 and .opus files; convert it first");
  if (song->Seconds() < kShortestSongSeconds)
    return fail(shown + ": only " + std::to_string(static_cast<int>(song->Seconds())) +
                " s long; a level needs a song of at least 20 s");
  // The loudness is measured while the beats are found.
  std::optional<double> loudness;
  auto measuring = std::async(kAheadLaunch, [&] { loudness = IntegratedLoudness(*song); });
  report(0.15, "finding the beats");
  const SongBeats beats = FindBeats(*song, request.pulse);
  measuring.get();
  if (!loudness) return fail(shown + ": the song is silent");
  if (std::string problem = BeatProblem(beats); !problem.empty())
    return fail(shown + ": " + problem + " to build a level on; tap one yourself in the " +
                "authoring mode (zigbeat --author ID --taps FILE)");

  // One analysis, three maps: easy, normal and hard are laid from the same beats and onsets.
  // The difficulty asked for must be made; another that cannot is left out.
  report(0.45, "choosing the taps and turns");
  const int wanted = static_cast<int>(request.difficulty);
  std::optional<ImportPlan> plans[kDifficultyCount];
  for (int d = 0; d < kDifficultyCount; ++d) {
    std::string why;
    plans[d] = PlanImportedLevel(beats, *song, static_cast<ImportDifficulty>(d), why);
    if (d == wanted && !plans[d]) return fail(shown + ": " + why);
  }
  StoredAnalysis analysis;
  analysis.heard = beats;
  analysis.beats = beats.beats;
  analysis.song.rate = song->rate;
  analysis.song.channels = song->channels;
  analysis.song.frames = song->frames;
  analysis.song.stretchFrames = song->stretchFrames;
  analysis.song.stretchEnergy = std::move(song->stretchEnergy);
  analysis.song.stretchBrightness = std::move(song->stretchBrightness);
  song.reset();  // the samples are not needed past here

  // The levels are laid and checked under ids of the staging folder's own; their own ids are
  // chosen when they are kept.
  const int32_t stagingBase = FirstFreeId(assets_);
  std::vector<PlayerLevel> laid;  // in the order of their difficulty
  for (int d = 0; d < kDifficultyCount; ++d) {
    if (!plans[d]) continue;
    PlayerLevel level;
    level.id = stagingBase + d;
    level.name = name;
    level.speed = plans[d]->speed;
    level.gain = GainFor(*loudness);
    level.strLine = plans[d]->level;
    level.sourceFile = WithBadBytesReplaced(request.song.filename().string());
    level.songHash = *songHash;
    level.songId = stagingBase;
    level.difficulty = d;
    level.bpm = beats.grid.Bpm();
    laid.push_back(level);
  }

  std::optional<InsideFolder> levels = InsideFolder::Open(folder_, true, error);
  if (!levels) return fail(error);
  RemoveAbandonedStaging(*levels);
  static int stagingCount = 0;
  Staging staging;
  if (!staging.Begin(*levels, StagingFolderName(getpid(), std::to_string(++stagingCount)), error))
    return fail(error);
  auto songFileOf = [&](int32_t id) { return std::to_string(id) + extension; };
  {
    // One copy of the song, named once for each of its maps (a hard link where the folder
    // allows one, else a copy).
    std::optional<InsideFolder> musics = staging.folder->Sub("Musics", true, error);
    if (!musics || !musics->CopyIn(request.song, songFileOf(laid[0].id), error)) return fail(error);
    for (size_t k = 1; k < laid.size(); ++k)
      if (!musics->LinkIn(*musics, songFileOf(laid[0].id), songFileOf(laid[k].id), error) &&
          !musics->CopyIn(request.song, songFileOf(laid[k].id), error))
        return fail(error);
  }
  {
    json entries = json::array();
    for (const PlayerLevel& level : laid) entries.push_back(PlayerLevelJson(level));
    if (!WriteCatalogue(*staging.folder, json{{"Level", entries}}, error)) return fail(error);
  }

  report(0.55, "laying the maps");
  const fs::path stagingPath = staging.folder->path();
  for (auto it = laid.begin(); it != laid.end();) {
    const bool isWanted = it->difficulty == wanted;
    std::string why;
    const ImportPlan& plan = *plans[it->difficulty];
    if (!staging.folder->WriteWhole("level.taps", ImportTapsText(plan), why) ||
        !LayMap(assets_, stagingPath, it->id, why)) {
      if (isWanted) return fail(shown + ": " + why);
      it = laid.erase(it);
      continue;
    }
    ++it;
  }

  report(0.7, "playing them through");
  if (request.check) {
    std::vector<int> ids;
    for (const PlayerLevel& level : laid) ids.push_back(level.id);
    std::vector<std::string> failed = request.check(stagingPath, ids);
    failed.resize(ids.size(), "the check gave no answer");
    size_t at = 0;
    for (auto it = laid.begin(); it != laid.end(); ++at) {
      const std::string& why = failed[at];
      if (why.empty()) {
        ++it;
        continue;
      }
      if (it->difficulty == wanted)
        return fail(shown + ": the level made from it cannot be won (" + why +
                    "); try another difficulty, or tap one yourself in the authoring mode");
      it = laid.erase(it);
    }
  }

  if (request.keep) {
    ImportPreview preview;
    preview.bpm = beats.grid.Bpm();
    // One corner node for each step after the start.
    for (const PlayerLevel& level : laid)
      preview.corners[static_cast<size_t>(level.difficulty)] =
          static_cast<int>(level.strLine.size()) - 1;
    if (!request.keep(preview)) {
      result.cancelled = true;
      return result;  // the staging folder goes with `staging`
    }
  }

  report(0.95, "keeping it");
  // From here to the catalogue's write the folder is the import's alone: the ids are chosen
  // from the catalogue as it stands now, not as it stood when the import began.
  std::optional<FolderLock> lock = levels->Lock(error);
  if (!lock) return fail(error);
  PlayerCatalogue catalogue = ReadCatalogueIn(*levels);
  if (!catalogue.readable) return fail(brokenCatalogue);
  if (const PlayerLevel* same = SameSong(catalogue, *songHash); same && !request.again) {
    result.alreadyImported = true;
    result.level = *same;
    return fail(shown + ": already imported as level " + std::to_string(same->id) + " (" +
                same->name + "); --again imports it once more");
  }
  std::optional<InsideFolder> maps = levels->Sub("Maps", true, error);
  if (!maps) return fail("cannot keep the level: " + error);
  std::optional<InsideFolder> musics = levels->Sub("Musics", true, error);
  if (!musics) return fail("cannot keep the level: " + error);
  std::optional<InsideFolder> analyses = levels->Sub(kAnalysisFolder, true, error);
  if (!analyses) return fail("cannot keep the level: " + error);
  std::optional<InsideFolder> stagedMaps = staging.folder->Sub("Maps", false, error);
  std::optional<InsideFolder> stagedMusics = staging.folder->Sub("Musics", false, error);
  if (!stagedMaps || !stagedMusics) return fail(shown + ": " + error);

  // The ids are chosen as every job that adds to the folder chooses them (levels_folder.h).
  // The song's three ids follow one another.
  const std::optional<int32_t> next = NextFreeId(stagingBase, *levels, catalogue);
  if (!next) return fail("the player's levels have used every id; no level is added");
  const int32_t base = *next;
  std::vector<std::pair<const InsideFolder*, std::string>> moved;
  auto undo = [&] {
    std::string ignored;
    for (const auto& [folder, file] : moved) folder->Remove(file, ignored);
  };
  for (PlayerLevel& level : laid) {
    const int32_t id = base + level.difficulty;
    const std::string mapName = std::to_string(id) + ".json";
    if (!maps->MoveIn(*stagedMaps, std::to_string(level.id) + ".json", mapName, error)) {
      undo();
      return fail("cannot keep the level: " + error);
    }
    moved.emplace_back(&*maps, mapName);
    if (!musics->MoveIn(*stagedMusics, songFileOf(level.id), songFileOf(id), error)) {
      undo();
      return fail("cannot keep the level: " + error);
    }
    moved.emplace_back(&*musics, songFileOf(id));
    level.id = id;
    level.songId = base;
  }
  const std::string stem = std::to_string(base);
  if (!analyses->WriteWhole(stem + ".bin", StoredStretches(analysis.song), error) ||
      (moved.emplace_back(&*analyses, stem + ".bin"),
       !analyses->WriteWhole(stem + ".json", StoredAnalysisJson(analysis), error))) {
    undo();
    return fail("cannot keep the level: " + error);
  }
  moved.emplace_back(&*analyses, stem + ".json");
  // The catalogue is the last file written: until it names the levels, they are not there.
  json root = catalogue.root;
  for (const PlayerLevel& level : laid) root["Level"].push_back(PlayerLevelJson(level));
  root["nextId"] = int64_t{base} + kDifficultyCount;
  if (!WriteCatalogue(*levels, root, error)) {
    undo();
    return fail("cannot keep the level in " + folder_.string() + ": " + error);
  }
  lock.reset();
  report(1.0, "done");
  result.ok = true;
  for (const PlayerLevel& level : laid)
    if (level.difficulty == wanted) result.level = level;
  result.levels = laid;
  return result;
}

bool PlayerLevelStore::Remove(int id, ProgressStore* store, std::string& error) const {
  std::optional<AskedLevel> asked = FindAskedLevel(folder_, id, /*locked=*/true, error);
  if (!asked) return false;
  std::optional<InsideFolder>& levels = asked->levels;
  PlayerCatalogue& catalogue = asked->catalogue;
  // The song goes whole: every difficulty of it, and the analysis they were laid from.
  const int32_t song = asked->song;
  std::vector<int32_t> ids;
  for (const PlayerLevel& level : catalogue.levels)
    if (level.SongOf() == song) ids.push_back(level.id);
  // The folders are checked before anything goes: one that is a link (or no folder) stops
  // the removal whole.
  constexpr int kFolders = 3;
  std::optional<InsideFolder> folders[kFolders];
  const char* names[kFolders] = {"Maps", "Musics", kAnalysisFolder};
  for (int k = 0; k < kFolders; ++k) {
    if (levels->KindOf(names[k]) == InsideFolder::Kind::kNone) continue;
    folders[k] = levels->Sub(names[k], false, error);
    if (!folders[k]) {
      error = "level " + std::to_string(id) + " is not removed: " + error;
      return false;
    }
  }
  json& entries = catalogue.root["Level"];
  for (auto it = entries.begin(); it != entries.end();) {
    const PlayerCatalogue one = ReadPlayerCatalogue(json{{"Level", json::array({*it})}}.dump(), "");
    if (one.levels.size() == 1 &&
        std::find(ids.begin(), ids.end(), one.levels[0].id) != ids.end())
      it = entries.erase(it);
    else
      ++it;
  }
  // The ids stay given: the next import never hands them out again.
  const int32_t highest = *std::max_element(ids.begin(), ids.end());
  catalogue.root["nextId"] =
      std::max<int64_t>({catalogue.nextId, int64_t{catalogue.highestId} + 1, int64_t{highest} + 1});
  // The catalogue first: a level it no longer names is gone even if a file stays behind.
  if (!WriteCatalogue(*levels, catalogue.root, error)) return false;
  for (int32_t gone : ids) {
    const std::string stem = std::to_string(gone);
    if (folders[0]) {
      folders[0]->Remove(stem + ".json", error);
      folders[0]->Remove(stem + ".json.bak", error);  // an authoring save's
    }
    if (folders[1])
      for (std::string_view ext : AudioClipCache::kExtensions)
        folders[1]->Remove(stem + std::string(ext), error);
    if (store) {
      // The level's keys go back to never written: the store keeps no trace of the level.
      for (const std::string* key :
           {&DATAMANAGER::KeyLockLevel, &DATAMANAGER::KeyStarLevel, &DATAMANAGER::KeyPerfect})
        store->Forget(*key + stem);
    }
  }
  if (folders[2]) {
    folders[2]->Remove(std::to_string(song) + ".json", error);
    folders[2]->Remove(std::to_string(song) + ".bin", error);
  }
  error.clear();
  return true;
}

std::string TempoName(double tempo) {
  if (tempo == 2) return "\u00d72";
  if (tempo == 0.5) return "\u00f72";
  if (tempo == 1.5) return "\u00d73/2";
  return "\u00d71";
}

bool PlayerLevelStore::Retempo(int id, double tempo, std::string& error) const {
  bool known = false;
  for (double choice : kTempoChoices) known = known || choice == tempo;
  if (!known) {
    error = "a tempo of " + std::to_string(tempo) + " times the one heard is no choice (0.5, 1, " +
            "1.5 or 2)";
    return false;
  }
  std::optional<AskedLevel> asked = FindAskedLevel(folder_, id, /*locked=*/false, error);
  if (!asked) return false;
  std::optional<InsideFolder>& levels = asked->levels;
  const PlayerCatalogue& catalogue = asked->catalogue;
  const int32_t song = asked->song;
  const std::string stem = std::to_string(song);
  std::vector<PlayerLevel> mine;
  for (const PlayerLevel& level : catalogue.levels)
    if (level.SongOf() == song && level.difficulty >= 0) mine.push_back(level);
  std::optional<InsideFolder> analyses = levels->Sub(kAnalysisFolder, false, error);
  if (mine.empty() || !analyses ||
      analyses->KindOf(stem + ".json") != InsideFolder::Kind::kFile) {
    error = "level " + std::to_string(id) + " keeps no analysis of its song (an import of an " +
            "older game); import the song again to change its tempo";
    return false;
  }
  std::string text, bytes, why;
  const fs::path analysisFile = analyses->path() / (stem + ".json");
  if (!ReadWholeFile(analysisFile, kMaxLevelFileBytes, text, why) ||
      analyses->KindOf(stem + ".bin") != InsideFolder::Kind::kFile ||
      !ReadWholeFile(analyses->path() / (stem + ".bin"), 1u << 30, bytes, why)) {
    error = analysisFile.string() + " cannot be read" + (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  std::optional<StoredAnalysis> analysis =
      ReadStoredAnalysis(text, bytes, analysisFile.string(), error);
  if (!analysis) return false;

  const SongBeats beats = RetimedBeats(analysis->heard, tempo);
  std::vector<std::string> taps;  // each level's, for the batch authoring
  for (PlayerLevel& level : mine) {
    std::optional<ImportPlan> plan =
        PlanImportedLevel(beats, analysis->song, static_cast<ImportDifficulty>(level.difficulty),
                          why);
    if (!plan) {
      error = "at " + TempoName(tempo) + " the tempo heard, " + kDifficultyNames[level.difficulty] +
              " gives no level (" + why + "); the maps stay as they were";
      return false;
    }
    level.strLine = plan->level;
    level.speed = plan->speed;
    level.bpm = std::clamp(beats.grid.Bpm(), kSlowestBpm, kFastestBpm);
    level.tempo = tempo;
    taps.push_back(ImportTapsText(*plan));
  }

  // Laid in a staging folder, as an import is, then moved over the maps under the lock.
  RemoveAbandonedStaging(*levels);
  static int retempoCount = 0;
  Staging staging;
  if (!staging.Begin(*levels, StagingFolderName(getpid(), "t" + std::to_string(++retempoCount)),
                     error))
    return false;
  json entries = json::array();
  for (const PlayerLevel& level : mine) entries.push_back(PlayerLevelJson(level));
  if (!WriteCatalogue(*staging.folder, json{{"Level", entries}}, error)) return false;
  const fs::path stagingPath = staging.folder->path();
  for (size_t k = 0; k < mine.size(); ++k)
    if (!staging.folder->WriteWhole("level.taps", taps[k], error) ||
        !LayMap(assets_, stagingPath, mine[k].id, error)) {
      error = "level " + std::to_string(mine[k].id) + " at " + TempoName(tempo) + ": " + error;
      return false;
    }

  std::optional<FolderLock> lock = levels->Lock(error);
  if (!lock) return false;
  PlayerCatalogue now = ReadCatalogueIn(*levels);
  if (!now.readable) {
    error = now.problem;
    return false;
  }
  std::optional<InsideFolder> maps = levels->Sub("Maps", false, error);
  if (!maps) return false;
  std::vector<std::string> laid;
  for (const PlayerLevel& level : mine) {
    if (!now.Find(level.id)) {
      error = "level " + std::to_string(level.id) + " went while its maps were laid again";
      return false;
    }
    std::string map;
    if (!ReadWholeFile(stagingPath / "Maps" / (std::to_string(level.id) + ".json"),
                       kMaxLevelFileBytes, map, why)) {
      error = "the map of level " + std::to_string(level.id) + " could not be laid (" + why + ")";
      return false;
    }
    laid.push_back(std::move(map));
  }
  // The maps, then the analysis, then the catalogue: each file is whole, old or new.
  for (size_t k = 0; k < mine.size(); ++k)
    if (!maps->WriteWhole(std::to_string(mine[k].id) + ".json", laid[k], error)) return false;
  analysis->tempo = tempo;
  analysis->beats = beats.beats;
  if (!analyses->WriteWhole(stem + ".json", StoredAnalysisJson(*analysis), error)) return false;
  json root = now.root;
  for (json& entry : root["Level"]) {
    const PlayerCatalogue one = ReadPlayerCatalogue(json{{"Level", json::array({entry})}}.dump(), "");
    if (one.levels.size() != 1) continue;
    for (const PlayerLevel& level : mine)
      if (level.id == one.levels[0].id) {
        json updated = PlayerLevelJson(level);
        for (auto it = updated.begin(); it != updated.end(); ++it) entry[it.key()] = it.value();
        if (level.tempo == 1) entry.erase("tempo");
      }
  }
  return WriteCatalogue(*levels, root, error);
}

}  // namespace zb
