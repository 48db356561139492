#include "app/play_recorder.h"

#include <cstdio>

#include "app/play_report.h"
#include "data/comfort.h"
#include "data/data_manager.h"
#include "platform/log.h"
#include "platform/store/progress_store.h"

namespace zb {

std::vector<std::string> PlayRecorder::KeysFor(int level) {
  const std::string id = std::to_string(level);
  // What the boot screen and the play scene read: the first-run mark (without it every key
  // is reset), the character (0 picks one of the owned ones at random), the balance and the
  // level's bests the end screen compares with, and the player's audio offset.
  std::vector<std::string> keys = {DATAMANAGER::KeyOpenGame,       DATAMANAGER::KeySongPlaying,
                                   DATAMANAGER::KeyDiamond,        DATAMANAGER::KeyCharSelected,
                                   DATAMANAGER::KeyLockLevel + id, DATAMANAGER::KeyStarLevel + id,
                                   DATAMANAGER::KeyPerfect + id,   "Key Audio Offset"};
  for (int c = 0; c <= 16; ++c) keys.push_back(DATAMANAGER::KeyLockChar + std::to_string(c));
  return keys;
}

PlayRecorder::PlayRecorder(GameHost& host, const std::filesystem::path& file, bool windowed)
    : file_(file) {
  std::vector<std::filesystem::path> keep;
  if (ProgressStore* store = host.world().services().store; store && !store->File().empty())
    keep.push_back(store->File());
  out_.emplace(file, kReplayOutput, keep);
  if (!out_->ok()) {
    LogError(out_->error() + " (--record)");
    ok_ = false;
    return;
  }
  const Options& options = host.options();
  header_.format = kFramesReplayFormat;
  header_.game = ZIGBEAT_VERSION;
  header_.level = options.play.value_or(0);
  header_.seed = host.seed();
  header_.windowed = windowed;
  if (windowed) {
    RunParameters run = host.world().run();
    run.followSongClock = false;
    host.world().SetRun(run);
  }
  // A window's loop starts at 1/60 s and then measures; most frames of a headless run
  // have no line at all.
  header_.dt = windowed ? 1.0 / 60 : options.dt;
  header_.autoplay = options.autoplay;
  // A window's run has no ads (see the runner); a headless one keeps its ad network's mode.
  header_.ads = options.noAds || windowed ? "off" : options.ads;
  header_.mapHash = FileHash(MapFileOf(host.world().services().assets,
                                       host.world().services().playerLevels, header_.level));
  ProgressStore* store = host.world().services().store;
  if (store)
    for (const std::string& key : KeysFor(header_.level))
      if (const int32_t value = store->GetInt(key)) header_.store.emplace_back(key, value);
  // The steady line moves the ball after an off tap: the replay runs with it as the game
  // did, whether the option or the stored switch chose it (a kept best game says it so too).
  if (host.world().run().steadyLine.value_or(store && store->GetInt(Comfort::KeySteadyLine) == 1))
    header_.store.emplace_back(Comfort::KeySteadyLine, 1);
  Write(ReplayHeaderText(header_));
}

InputSource* PlayRecorder::Wrap(InputSource* input) {
  recording_.SetInner(input);
  return &recording_;
}

void PlayRecorder::Step(GameHost& host, double dt) {
  host.StepFrameOrAd(dt);
  if (finished_ || !ok_) return;
  ++frames_;
  std::string words = recording_.TakeWords();
  if (!words.empty() || dt != header_.dt) Write(ReplayFrameLine({frames_, dt, std::move(words)}));
  if (PlayEnded()) Finish();
}

const std::string& PlayRecorder::Finish() {
  if (finished_ || !ok_) return json_;
  finished_ = true;
  PlayReport report;
  report.level = header_.level;
  report.frames = frames_;
  FillPlayResult(report);
  json_ = report.Json(/*times=*/false);
  Write(ReplayEndLine(frames_, json_));
  if (ok_ && !out_->Commit()) {
    LogError(out_->error() + " (--record)");
    ok_ = false;
  }
  if (printLine_) {
    std::printf("%s\n", json_.c_str());
    std::fflush(stdout);
  }
  return json_;
}

void PlayRecorder::Write(const std::string& text) {
  // Flushed line by line: a game that stops short still leaves its frames so far.
  if (!ok_) return;
  if (!out_->Write(text)) {
    LogError(out_->error() + " (--record)");
    ok_ = false;
  }
}

}  // namespace zb
