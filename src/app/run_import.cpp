#include <cstdio>

#include "ads/ads_manager.h"
#include "app/frame_stepper.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "app/replay_file.h"
#include "app/run_modes.h"
#include "import/player_levels.h"
#include "platform/log.h"
#include "platform/store/progress_store.h"

namespace zb {
namespace {

// Frames of durations taken in turn from a cycle.
class CycleStepper : public FrameStepper {
 public:
  explicit CycleStepper(std::vector<double> cycle) : cycle_(std::move(cycle)) {}
  void Step(GameHost& host, double) override { host.StepFrameOrAd(cycle_[next_++ % cycle_.size()]); }

 private:
  std::vector<double> cycle_;
  size_t next_ = 0;
};

struct FrameRate {
  const char* name;
  std::vector<double> cycle;
};

const std::vector<FrameRate>& CheckedFrameRates() {
  static const std::vector<FrameRate> rates = {
      {"30 Hz", {1.0 / 30}},
      {"60 Hz", {1.0 / 60}},
      {"144 Hz", {1.0 / 144}},
      {"240 Hz", {1.0 / 240}},
      {"1000 Hz", {1.0 / 1000}},
      {"uneven frames", {1.0 / 60, 1.0 / 144, 1.0 / 30, 1.0 / 1000, 1.0 / 240, 1.0 / 144, 1.0 / 60}},
  };
  return rates;
}

ImportDifficulty DifficultyNamed(const std::string& name) {
  if (name == "easy") return ImportDifficulty::kEasy;
  if (name == "hard") return ImportDifficulty::kHard;
  return ImportDifficulty::kNormal;
}

}  // namespace

bool AutoplayWinsEverywhere(const std::filesystem::path& assets,
                            const std::filesystem::path& levelFolder, int id, std::string& why) {
  for (const FrameRate& rate : CheckedFrameRates()) {
    Options o;
    o.headless = true;
    o.play = id;
    o.autoplay = true;
    o.noAds = true;
    o.memoryStore = true;  // the check's games touch no one's progress
    o.seed = 1;
    o.dt = rate.cycle.front();
    o.playerLevels = levelFolder.string();
    PlayReport r;
    ResetGameRoomStatics();
    ADSMANAGER::isCodeGame = true;
    {
      GameHost host(o, assets);
      if (!host.ok()) {
        why = "the game could not start";
        return false;
      }
      CycleStepper stepper(rate.cycle);
      r = PlayHeadless(host, id, nullptr, true, PlayFrameCap(1.0 / 1000), false, &stepper);
    }
    ResetGameRoomStatics();
    if (!r.error.empty() || r.result != "win" || r.stars != 3) {
      why = std::string("autoplay at ") + rate.name + ": " +
            (r.error.empty() ? r.result + " with " + std::to_string(r.stars) + " stars" : r.error);
      return false;
    }
  }
  return true;
}

int RunImport(const Options& options, const std::filesystem::path& assets) {
  PlayerLevelStore store(ResolveDataDir(options.dataDir), assets);
  PlayerLevelStore::SetLevelCheck(
      [assets](const std::filesystem::path& folder, int id, std::string& why) {
        return AutoplayWinsEverywhere(assets, folder, id, why);
      });
  ImportRequest request;
  request.song = *options.importSong;
  request.difficulty = DifficultyNamed(options.difficulty);
  request.name = options.levelName;
  const ImportResult result = store.Import(request, [](double done, const std::string& step) {
    std::printf("importing: %3d%% %s\n", static_cast<int>(done * 100 + 0.5), step.c_str());
    std::fflush(stdout);
  });
  PlayerLevelStore::SetLevelCheck({});
  if (!result.ok) {
    LogError(result.error);
    return 1;
  }
  std::printf("imported level %d: %s\n", result.level.id, result.level.name.c_str());
  return 0;
}

}  // namespace zb
