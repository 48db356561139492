#include "app/runner.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/best_run.h"
#include "app/direct_calibration.h"
#include "app/game_host.h"
#include "app/game_rooms.h"
#include "app/heap_report.h"
#include "app/run_modes.h"
#include "data/get_data_on_game.h"
#include "data/scene_names.h"
#include "data/text_asset.h"
#include "import/level_file.h"
#include "import/player_levels.h"
#include "platform/log.h"
#include "platform/song_picker.h"
#include "platform/render/window_environment.h"
#include "platform/store/progress_store.h"

namespace zb {
namespace {

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// The run the options ask for, on a host that is ready.
int RunMode(GameHost& host, const Options& options) {
  if (options.renderMapId) return RunRenderMap(host);
  if (options.exportId) return RunExportLevel(host);
  if (options.taps) return RunAuthorBatch(host);
  if (options.play) return RunPlay(host);
  // The authoring scene lays the level given on the command line (the host hands it on).
  const char* first = options.author ? kAuthoringScene : kBootScene;
  DirectCalibration calibration;
  if (options.calibrate) host.world().AddSystem(&calibration);
  // The games played from the menu keep their level's best; in a window, WATCH BEST plays it.
  BestGameKeeper keeper(host);
  int code = 0;
  if (options.headless) {
    code = RunHeadless(host, first);
  } else {
    KeptGameInput kept(host.world(), nullptr);
    KeptGameStepper stepper(kept);
    BestGameWatch watch(host, kept);
    code = RunWindowed(host, first, /*autoplay=*/false, &stepper);
  }
  host.world().RemoveSystem(&calibration);
  return code;
}

// "1 to 8, 1001, 1003 to 1005": sorted ids, consecutive runs joined.
std::string IdRanges(std::vector<int> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::string out;
  for (size_t i = 0; i < ids.size();) {
    size_t j = i;
    while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(ids[i]);
    if (j > i) out += (j == i + 1 ? ", " : " to ") + std::to_string(ids[j]);
    i = j + 1;
  }
  return out;
}

}  // namespace

std::string PlayLevelError(const Options& options, const std::filesystem::path& assets) {
  if (!options.play) return {};
  // The catalogue as the boot screen reads it: the shipped levels, then the player's own.
  // Its statics are emptied again, so the boot screen reads it afresh.
  const std::filesystem::path playerLevels = PlayerLevelsFolder(options);
  std::vector<int> ids;
  {
    LogCapture quiet;  // the boot screen names a broken level file itself
    ResetGameRoomStatics();
    GetDataOnGame::getJsonDataLevel(LoadTextAsset(assets, "levels"));
    if (TextAsset mine = LoadTextAsset(playerLevels, "levels"); mine.readable())
      GetDataOnGame::getJsonDataLevel(mine);
    for (const InfoDataLevel& l : GetDataOnGame::listLevels) ids.push_back(l.id);
    ResetGameRoomStatics();
  }
  if (std::find(ids.begin(), ids.end(), *options.play) != ids.end()) return {};
  const std::string id = std::to_string(*options.play);
  if (ids.empty())
    return "--play " + id + ": there are no levels to play (" + (assets / "levels.json").string() +
           " holds none)";
  return "--play " + id + ": there is no level " + id + "; the levels are " + IdRanges(ids);
}

std::filesystem::path PlayerLevelsFolder(const Options& options) {
  if (options.playerLevels) return *options.playerLevels;
  // The page keeps them in a folder of their own, not in the store's (platform/song_picker.h).
  if (!PagePlayerDataDir().empty()) return PlayerLevelStore::FolderIn(PagePlayerDataDir());
  return PlayerLevelStore::FolderIn(ResolveDataDir(options.dataDir));
}

std::filesystem::path FindAssets(const Options& options) {
  if (options.assets) return *options.assets;
  if (const char* env = std::getenv("ZIGBEAT_ASSETS"); env && *env) return env;
  std::error_code ec;
  auto installed = ExecutableDir() / ".." / "share" / "zigbeat" / "assets";
  if (std::filesystem::is_directory(installed, ec)) return installed;
  return ZIGBEAT_DEFAULT_ASSETS;
}

int RunGame(const Options& options) {
  std::filesystem::path assets = FindAssets(options);
  std::error_code ec;
  if (!std::filesystem::is_directory(assets, ec)) {
    LogError("the assets folder " + assets.string() + " does not exist (see --assets)");
    return 1;
  }
  if (options.checkMap) return RunCheckMap(options, assets);
  if (options.replay) return RunReplay(options, assets);
  if (options.replayBest) return RunReplayBest(options, assets);
  if (options.importSong)
    return IsLevelFileName(*options.importSong) ? RunOpenLevelFile(options, assets)
                                                : RunImport(options, assets);
  if (options.retempo) return RunRetempo(options, assets);
  // A level that is not there is said before anything starts.
  if (std::string error = PlayLevelError(options, assets); !error.empty()) {
    LogError(error);
    return 1;
  }
  // So is a window that cannot open for want of a display, before sound or SDL start and
  // add lines of their own.
  if (!options.headless && !options.renderMapId && !options.exportId) {
    if (std::optional<std::string> noDisplay = gfx::NoDisplayReason()) {
      LogError(*noDisplay + "; use --headless to run without one");
      return 1;
    }
  }
  // A map picture needs no window and no sound.
  Options hostOptions = options;
  if (options.renderMapId || options.exportId) hostOptions.headless = true;
  GameHost host(hostOptions, assets);
  if (!host.ok()) return 1;

  HeapReport heap(host.renderer());
  if (HeapReport::Wanted()) host.world().AddSystem(&heap);
  const int code = RunMode(host, options);
  host.world().RemoveSystem(&heap);
  return code;
}

}  // namespace zb
