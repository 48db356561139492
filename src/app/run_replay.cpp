#include <cstdio>

#include "app/best_run.h"
#include "app/frame_stepper.h"
#include "app/play_report.h"
#include "app/replay_file.h"
#include "app/run_modes.h"
#include "import/player_levels.h"
#include "platform/input_replay.h"
#include "platform/log.h"
#include "platform/store/progress_store.h"

namespace zb {
namespace {

// Steps the recorded frames: each with its recorded frame time and input, in order.
class ReplayStepper : public FrameStepper {
 public:
  explicit ReplayStepper(const Replay& replay) : replay_(replay) {}

  InputSource* Wrap(InputSource*) override {
    input_.SetQuit(replay_.frameCount <= 0);
    return &input_;
  }

  void Step(GameHost& host, double) override {
    ++frame_;
    double dt = replay_.header.dt;
    std::string words;
    if (next_ < replay_.frames.size() && replay_.frames[next_].frame == frame_) {
      dt = replay_.frames[next_].dt;
      words = replay_.frames[next_].words;
      ++next_;
    }
    input_.SetWords(std::move(words));
    host.StepFrameOrAd(dt);
    if (frame_ >= replay_.frameCount) input_.SetQuit(true);
  }

 private:
  const Replay& replay_;
  ReplayedInput input_;
  long frame_ = 0;
  size_t next_ = 0;
};

}  // namespace

int RunReplay(const Options& options, const std::filesystem::path& assets) {
  const std::string name = *options.replay;
  std::string error;
  const std::optional<Replay> replay = ReadReplay(name, error);
  if (!replay) {
    LogError(error);
    return 1;
  }
  const ReplayHeader& header = replay->header;
  if (header.game != ZIGBEAT_VERSION)
    LogWarning(name + ": recorded by zigbeat " + header.game + ", this is " + ZIGBEAT_VERSION +
               "; the replay may end otherwise");
  const std::filesystem::path dataDir = ResolveDataDir(options.dataDir);
  const std::string mapHash =
      FileHash(MapFileOf(assets, PlayerLevelStore::FolderIn(dataDir), header.level));
  if (!header.mapHash.empty() && mapHash != header.mapHash)
    LogWarning(name + ": level " + std::to_string(header.level) +
               "'s map is not the one it was recorded on; the replay may end otherwise");

  // The conditions of the recorded run: its seed and level, its ads (headless, the ad
  // network answers on the frames' clock, as it did when recorded), and a store that holds
  // only the recorded values (the player's own store is neither read nor written).
  Options o;
  o.headless = true;
  o.assets = options.assets;
  o.dataDir = options.dataDir;  // a player's level is found in its data folder
  o.play = header.level;
  o.seed = header.seed;
  o.dt = header.dt;
  o.noAds = header.ads == "off";
  if (!o.noAds) o.ads = header.ads;
  o.memoryStore = true;
  // A game played on the steady line is played on it again: its header's stored switch
  // says so (set below); a recording made before the header carried it, by its line.
  if (replay->json.find(",\"steady_line\":true") != std::string::npos) o.steadyLine = true;
  GameHost host(o, assets);
  // A window's recorded game ran on the frames' clock (its sound device's clock is not
  // recorded).
  if (header.windowed) {
    RunParameters run = host.world().run();
    run.followSongClock = false;
    host.world().SetRun(run);
  }
  if (!host.ok()) return 1;
  if (ProgressStore* store = host.world().services().store)
    for (const auto& [key, value] : header.store) store->SetInt(key, value);

  // A game kept on its run's clock is given its taps on this run's frames, which the ball's
  // clock follows: it may run as many frames as a game lasts, and its frames are its own.
  ReplayStepper frames(*replay);
  KeptGameInput taps(host.world(), nullptr);
  KeptGameStepper tapper(taps);
  if (header.runClock) {
    RunParameters run = host.world().run();
    run.followSongClock = false;
    host.world().SetRun(run);
    taps.Feed(replay->taps, /*watched=*/false);
  }
  FrameStepper* stepper = header.runClock ? static_cast<FrameStepper*>(&tapper) : &frames;
  const long frameCap = header.runClock ? PlayFrameCap(header.dt) : replay->frameCount;
  PlayReport report = PlayHeadless(host, header.level, nullptr, false, frameCap, false, stepper);
  if (!report.error.empty()) return 1;  // its one line is in the log already
  const std::string line = report.Json(/*times=*/false);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (!SameGameLine(replay->json, line, /*framesAside=*/header.runClock)) {
    LogError(name + ": the replay ended otherwise than the recorded game, which gave " +
             replay->json);
    return 1;
  }
  return 0;
}

int RunReplayBest(const Options& options, const std::filesystem::path& assets) {
  const int level = *options.replayBest;
  const std::filesystem::path file = BestRunFile(ResolveDataDir(options.dataDir), level);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    LogError("--replay-best " + std::to_string(level) + ": no best game of level " +
             std::to_string(level) + " is kept (" + file.string() + ")");
    return 1;
  }
  Options o = options;
  o.replayBest.reset();
  o.replay = file.string();
  return RunReplay(o, assets);
}

}  // namespace zb
