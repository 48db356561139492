#include "import/player_levels.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "data/data_manager.h"
#include "data/get_data_on_game.h"
#include "import/level_plan.h"
#include "import/song_analysis.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/log.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/store/progress_store.h"
#include "platform/templates.h"
#include "platform/world.h"
#include "track/batch_authoring.h"
#include "track/track_room.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

LevelCheck& TheLevelCheck() {
  static LevelCheck check;
  return check;
}

// The frame time the map is laid at. Each press carries its own time and the track builder
// lays the corner at that time, so the frame time does not move a corner.
constexpr double kLayingFrame = 1.0 / 60;

// The player's catalogue as it stands on disk; a missing file is an empty one.
struct Catalogue {
  json root = json{{"Level", json::array()}};
  bool ok = true;
};

Catalogue ReadCatalogue(const fs::path& folder) {
  Catalogue c;
  const fs::path file = folder / "levels.json";
  std::error_code ec;
  if (!fs::exists(file, ec)) return c;
  std::string text, why;
  if (!ReadWholeFile(file, kMaxLevelFileBytes, text, why)) {
    LogWarning("the player's level file " + file.string() + " cannot be read (" + why + ")");
    c.ok = false;
    return c;
  }
  json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("Level") || !parsed["Level"].is_array()) {
    LogWarning("the player's level file " + file.string() + " is not a level file");
    c.ok = false;
    return c;
  }
  c.root = std::move(parsed);
  return c;
}

PlayerLevel FromJson(const json& j) {
  PlayerLevel l;
  l.id = j.value("id", 0);
  l.name = j.value("name", std::string());
  l.speed = j.value("speed", 0.0f);
  l.gain = j.value("gain", 1.0f);
  for (int k = 1; k <= 5; ++k) l.strLine += j.value("line_" + std::to_string(k), std::string());
  l.sourceFile = j.value("file", std::string());
  return l;
}

json ToJson(const PlayerLevel& l) {
  json j;
  j["id"] = l.id;
  j["name"] = l.name;
  j["speed"] = l.speed;
  j["type"] = 0;  // free: it is the player's own song
  j["price"] = 0;
  const size_t n = l.strLine.size();
  size_t at = 0;
  for (size_t k = 0; k < 5; ++k) {
    const size_t len = n / 5 + (k < n % 5 ? 1 : 0);
    j["line_" + std::to_string(k + 1)] = l.strLine.substr(at, len);
    at += len;
  }
  j["gain"] = std::round(static_cast<double>(l.gain) * 10000) / 10000;
  j["file"] = l.sourceFile;
  return j;
}

bool WriteCatalogue(const fs::path& folder, const json& root, std::string& error) {
  return ReplaceFileWhole(folder / "levels.json", root.dump(2) + "\n", error);
}

// The shipped ids, so a player's id keeps clear of every one of them.
int HighestShippedId(const fs::path& assets) {
  std::string text, why;
  if (!ReadWholeFile(assets / "levels.json", kMaxLevelFileBytes, text, why)) return 0;
  json root = json::parse(text, nullptr, false);
  int highest = 0;
  if (root.is_object() && root.contains("Level") && root["Level"].is_array())
    for (const json& l : root["Level"])
      if (l.is_object() && l.contains("id") && l["id"].is_number_integer())
        highest = std::max(highest, l["id"].get<int>());
  return highest;
}

// A name is shown on a card; one that reads as a path (a folder, a parent, a control
// character) is refused, so no later use of it can leave the levels folder.
bool NameStaysInside(const std::string& name) {
  if (name.empty() || name.size() > 80 || name == "." || name.find("..") != std::string::npos)
    return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == 0x7f) return false;
  return true;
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
// saved). The batch authoring's summary line stays off the import's own output.
bool LayMap(const fs::path& assets, const fs::path& staging, int id, std::string& error) {
  const size_t catalogueSize = GetDataOnGame::listLevels.size();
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
    std::fflush(stdout);
    const int saved = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    if (saved >= 0 && devNull >= 0) dup2(devNull, 1);
    code = RunBatchAuthoring(world, id, (staging / "level.taps").string(), kLayingFrame);
    std::fflush(stdout);
    if (saved >= 0) dup2(saved, 1), close(saved);
    if (devNull >= 0) close(devNull);
  }
  // The authoring scene reads the level file into the app's catalogue; what it added goes.
  while (GetDataOnGame::listLevels.size() > catalogueSize) GetDataOnGame::listLevels.pop_back();
  std::error_code ec;
  if (code != 0 || !fs::exists(staging / "Maps" / (std::to_string(id) + ".json"), ec)) {
    error = "the map could not be laid";
    return false;
  }
  return true;
}

// Staging folders an import left when it was killed (its process is gone) are removed.
void RemoveAbandonedStaging(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".import-", 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + 8, nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      fs::remove_all(entry.path(), ec);
  }
}

// Removes the staging folder on every way out of Import.
struct Staging {
  fs::path path;
  ~Staging() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

PlayerLevelStore::PlayerLevelStore(fs::path dataDir, fs::path assets)
    : dataDir_(std::move(dataDir)), assets_(std::move(assets)), folder_(FolderIn(dataDir_)) {}

fs::path PlayerLevelStore::FolderIn(const fs::path& dataDir) {
  return dataDir / "levels";
}

void PlayerLevelStore::SetLevelCheck(LevelCheck check) {
  TheLevelCheck() = std::move(check);
}

std::vector<PlayerLevel> PlayerLevelStore::List() const {
  std::vector<PlayerLevel> levels;
  const Catalogue c = ReadCatalogue(folder_);
  for (const json& j : c.root["Level"])
    if (j.is_object()) levels.push_back(FromJson(j));
  return levels;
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
  const std::string shown = request.song.string();
  const std::string name = request.name ? *request.name : request.song.stem().string();
  if (!NameStaysInside(name))
    return fail("the name \"" + name + "\" cannot be a level's name (no folders, no \"..\", " +
                "no control characters, at most 80 bytes)");
  std::error_code ec;
  // Whether it is a regular file is checked on the opened file, as it is decoded.
  if (!fs::exists(request.song, ec)) return fail(shown + ": no such file");
  const std::string extension = SongExtension(request.song);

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
  std::thread measuring([&] { loudness = IntegratedLoudness(*song); });
  report(0.15, "finding the beats");
  const SongBeats beats = FindBeats(*song);
  measuring.join();
  if (!loudness) return fail(shown + ": the song is silent");
  if (std::string problem = BeatProblem(beats); !problem.empty())
    return fail(shown + ": " + problem + " to build a level on; tap one yourself in the " +
                "authoring mode (zigbeat --author ID --taps FILE)");

  report(0.45, "choosing the taps and turns");
  std::optional<ImportPlan> plan = PlanImportedLevel(beats, *song, request.difficulty, error);
  if (!plan) return fail(shown + ": " + error);

  Catalogue catalogue = ReadCatalogue(folder_);
  if (!catalogue.ok)
    return fail("the player's level file " + (folder_ / "levels.json").string() +
                " is broken; move it aside to import again");
  int id = std::max(kFirstPlayerLevelId, HighestShippedId(assets_) + 1);
  id = std::max(id, catalogue.root.value("nextId", 0));
  for (const json& j : catalogue.root["Level"]) id = std::max(id, j.value("id", 0) + 1);

  PlayerLevel level;
  level.id = id;
  level.name = name;
  level.speed = plan->speed;
  level.gain = GainFor(*loudness);
  level.strLine = plan->level;
  level.sourceFile = request.song.filename().string();

  // Everything is made in a staging folder beside the levels and moved in at the end.
  RemoveAbandonedStaging(folder_);
  Staging staging{folder_ / (".import-" + std::to_string(getpid()) + "-" + std::to_string(id))};
  fs::remove_all(staging.path, ec);
  fs::create_directories(staging.path / "Musics", ec);
  if (ec) return fail("cannot make the folder " + staging.path.string() + ": " + ec.message());
  const fs::path songName = fs::path("Musics") / (std::to_string(id) + extension);
  fs::copy_file(request.song, staging.path / songName, ec);
  if (ec) return fail(shown + ": cannot be copied (" + ec.message() + ")");
  if (!ReplaceFileWhole(staging.path / "level.taps", ImportTapsText(*plan), error) ||
      !WriteCatalogue(staging.path, json{{"Level", json::array({ToJson(level)})}}, error))
    return fail(error);

  report(0.55, "laying the map");
  if (!LayMap(assets_, staging.path, id, error)) return fail(shown + ": " + error);

  report(0.7, "playing it through");
  // A copy: the check plays the level, which may reset the statics this one lives in.
  if (const LevelCheck check = TheLevelCheck(); check && !check(staging.path, id, error))
    return fail(shown + ": the level made from it cannot be won (" + error + "); try another " +
                "difficulty, or tap one yourself in the authoring mode");

  report(0.95, "keeping it");
  const fs::path mapName = fs::path("Maps") / (std::to_string(id) + ".json");
  fs::create_directories(folder_ / "Maps", ec);
  fs::create_directories(folder_ / "Musics", ec);
  fs::rename(staging.path / mapName, folder_ / mapName, ec);
  if (!ec) fs::rename(staging.path / songName, folder_ / songName, ec);
  // The catalogue is the last file written: until it names the level, the level is not there.
  json root = catalogue.root;
  root["Level"].push_back(ToJson(level));
  root["nextId"] = id + 1;
  if (ec || !WriteCatalogue(folder_, root, error)) {
    fs::remove(folder_ / mapName, ec);
    fs::remove(folder_ / songName, ec);
    return fail("cannot keep the level in " + folder_.string() + ": " +
                (error.empty() ? ec.message() : error));
  }
  report(1.0, "done");
  result.ok = true;
  result.level = level;
  return result;
}

bool PlayerLevelStore::Remove(int id, ProgressStore* store, std::string& error) const {
  Catalogue catalogue = ReadCatalogue(folder_);
  json& levels = catalogue.root["Level"];
  auto it = std::find_if(levels.begin(), levels.end(),
                         [&](const json& j) { return j.is_object() && j.value("id", 0) == id; });
  if (!catalogue.ok || it == levels.end()) {
    error = "the player has no level " + std::to_string(id);
    return false;
  }
  levels.erase(it);
  // The catalogue first: a level it no longer names is gone even if a file stays behind.
  if (!WriteCatalogue(folder_, catalogue.root, error)) return false;
  std::error_code ec;
  fs::remove(folder_ / "Maps" / (std::to_string(id) + ".json"), ec);
  fs::remove(folder_ / "Maps" / (std::to_string(id) + ".json.bak"), ec);  // an authoring save's
  for (std::string_view ext : AudioClipCache::kExtensions)
    fs::remove(folder_ / "Musics" / (std::to_string(id) + std::string(ext)), ec);
  if (store) {
    // The level's keys go back to never written: the store keeps no trace of the level.
    for (const std::string* key :
         {&DATAMANAGER::KeyLockLevel, &DATAMANAGER::KeyStarLevel, &DATAMANAGER::KeyPerfect})
      store->Forget(*key + std::to_string(id));
  }
  return true;
}

}  // namespace zb
