#include "app/runner.h"

#include <cstdlib>

#include "ads/ads_manager.h"
#include "app/direct_calibration.h"
#include "app/game_host.h"
#include "app/heap_report.h"
#include "app/run_modes.h"
#include "data/scene_names.h"
#include "platform/log.h"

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
  if (options.taps) return RunAuthorBatch(host);
  if (options.play) return RunPlay(host);
  // The authoring scene lays the level given on the command line (the host hands it on).
  const char* first = options.author ? kAuthoringScene : kBootScene;
  DirectCalibration calibration;
  if (options.calibrate) host.world().AddSystem(&calibration);
  const int code = options.headless ? RunHeadless(host, first) : RunWindowed(host, first);
  host.world().RemoveSystem(&calibration);
  return code;
}

}  // namespace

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
  if (options.importSong) return RunImport(options, assets);
  if (options.retempo) return RunRetempo(options, assets);
  // A map picture needs no window and no sound.
  Options hostOptions = options;
  if (options.renderMapId) hostOptions.headless = true;
  GameHost host(hostOptions, assets);
  if (!host.ok()) return 1;

  // --no-ads: set before the boot scene creates the ad manager. A game recorded in a window
  // has no ads: there the ad network answers on real time, which a replay cannot repeat
  // (headless, it counts the frames' seconds and answers in the same frame every time).
  if (options.noAds || (options.record && !options.headless)) ADSMANAGER::isCodeGame = true;
  HeapReport heap(host.renderer());
  if (HeapReport::Wanted()) host.world().AddSystem(&heap);
  const int code = RunMode(host, options);
  host.world().RemoveSystem(&heap);
  return code;
}

}  // namespace zb
