#include "app/best_run.h"

#include <algorithm>

#include "app/game_host.h"
#include "app/play_recorder.h"
#include "app/play_report.h"
#include "audio/music_manager.h"
#include "data/comfort.h"
#include "data/game_manager.h"
#include "data/get_data_on_game.h"
#include "menu/menu_game_manager.h"
#include "menu/records_panel.h"
#include "platform/file_write.h"
#include "platform/log.h"
#include "platform/store/progress_store.h"
#include "play/play_state.h"

namespace zb {

std::filesystem::path BestRunFile(const std::filesystem::path& dataDir, int level) {
  return dataDir / "best" / (std::to_string(level) + ".replay");
}

std::filesystem::path DataFolderOf(GameHost& host) {
  const ProgressStore* store = host.world().services().store;
  return store && !store->File().empty() ? store->File().parent_path() : std::filesystem::path();
}

bool GameIsLevelsBest() {
  const PlayState* game = PlayState::ins.get();
  return game && game->endGameShown && game->bestOfLevel;
}

// --- keeping ---

BestGameKeeper::BestGameKeeper(GameHost& host) : host_(host) {
  host_.world().AddSystem(this);
}

BestGameKeeper::~BestGameKeeper() {
  host_.world().RemoveSystem(this);
}

void BestGameKeeper::Check() {
  const PlayState* game = PlayState::ins.get();
  if (!game) return;
  if (game != seen_) {
    // A new game: the values it starts from, as its replay will set them again.
    seen_ = game;
    done_ = game->watched || DataFolderOf(host_).empty() || !GAMEMANAGER::infoDataLevel;
    level_ = GAMEMANAGER::infoDataLevel ? GAMEMANAGER::infoDataLevel->id : 0;
    store_.clear();
    if (ProgressStore* store = host_.world().services().store; store && !done_)
      for (const std::string& key : PlayRecorder::KeysFor(level_))
        if (const int32_t value = store->GetInt(key)) store_.emplace_back(key, value);
    // The steady line moves the ball after an off tap: its replay runs with it as it ran.
    if (!done_ && Comfort::SteadyLine(host_.world()))
      store_.emplace_back(Comfort::KeySteadyLine, 1);
  }
  if (done_ || !game->endGameShown) return;
  done_ = true;
  if (game->bestOfLevel && !game->watched) Write(*game);
}

void BestGameKeeper::Write(const PlayState& game) {
  const Options& options = host_.options();
  ReplayHeader header;
  header.format = kReplayFormat;
  header.game = ZIGBEAT_VERSION;
  header.level = level_;
  header.seed = host_.seed();
  // Replayed on a fixed frame time: the run's own headless, the usual 1/60 s for a window's.
  header.dt = options.headless ? options.dt : 1.0 / 60;
  // A headless game's ad network ran on the frame clock and replays so; a window's had none
  // that a replay could repeat.
  header.ads = options.headless && !host_.world().run().noAds ? options.ads : "off";
  header.mapHash = FileHash(
      MapFileOf(host_.world().services().assets, host_.world().services().playerLevels, level_));
  header.store = store_;
  header.runClock = true;
  RunClockTaps taps;
  taps.startWait = game.startTapWait;
  taps.runTimes = game.tapRunTimes;
  PlayReport report;
  report.level = level_;
  report.frames = host_.world().time().frameCount;
  FillPlayResult(report, game);

  const std::filesystem::path folder = DataFolderOf(host_);
  std::error_code ec;
  std::filesystem::create_directories(folder / "best", ec);
  OutputFile out(BestRunFile(folder, level_), kReplayOutput, host_.KeptFiles());
  if (!out.ok() ||
      !out.Write(ReplayHeaderText(header) + ReplayTapLines(taps) +
                 ReplayEndLine(report.frames, report.Json(/*times=*/false))) ||
      !out.Commit())
    LogWarning(out.error() + " (the level's best game is not kept)");
}

// --- feeding ---

void KeptGameInput::Feed(RunClockTaps taps, bool watched) {
  taps_ = std::move(taps);
  armed_ = true;
  watched_ = watched;
  game_ = nullptr;
  startGiven_ = false;
  next_ = 0;
}

std::vector<double> KeptGameInput::DueTaps(const PlayState& game, double frameStart,
                                           double frameEnd) {
  std::vector<double> due;
  if (game.paused || game.isDie || game.endGameShown) return due;
  // The run's clock over this frame, as it will read: from the start tap given in it, or
  // on from where the last frame left it, one second a second.
  double base = 0, from = frameStart;
  if (!startGiven_) {
    if (!game.isStartGame || !taps_.startWait) return due;
    const double at = std::max(frameStart, game.builtAt + *taps_.startWait + game.pausedTotal);
    if (at > frameEnd) return due;
    due.push_back(at);
    startGiven_ = true;
    from = at;
  } else if (game.runClock.running()) {
    base = game.runClock.now();
  } else {
    return due;
  }
  for (; next_ < taps_.runTimes.size(); ++next_) {
    const double at = from + (taps_.runTimes[next_] - base);
    if (at > frameEnd) break;
    due.push_back(std::max(at, from));
  }
  return due;
}

void KeptGameInput::PassOthers(int64_t frame, double time, Input& input) {
  others_.BeginFrame(world_.time().start());
  if (inner_) inner_->Sample(frame, time, others_);
  input.PointerMove(others_.pointerPosition());
  for (const PressEvent& press : others_.presses())
    if (!press.isTap()) input.PressKey(press.key, press.timestamp);
  for (size_t k = 0; k < static_cast<size_t>(Key::Count); ++k)
    if (input.GetKey(static_cast<Key>(k)) && !others_.GetKey(static_cast<Key>(k)))
      input.ReleaseKey(static_cast<Key>(k));
  if (others_.focusLost()) input.LoseFocus();
}

void KeptGameInput::Sample(int64_t frame, double time, Input& input) {
  PlayState* game = armed_ ? PlayState::ins.get() : nullptr;
  if (game && !game_) {
    game_ = game;  // the next game on show is the one fed
    game->watched = watched_;
  } else if (armed_ && game_ && (game != game_ || game->watched != watched_)) {
    armed_ = false;  // its scene has gone
    game_ = game = nullptr;
  }
  const bool fed = game && game == game_;
  if (!fed || game->paused || game->endGameShown) {
    if (inner_) inner_->Sample(frame, time, input);
    return;
  }
  PassOthers(frame, time, input);
  for (const double at : DueTaps(*game, world_.time().start(), time)) {
    input.PressKey(Key::Space, at);
    input.ReleaseKey(Key::Space);
  }
}

// --- watching ---

BestGameWatch::BestGameWatch(GameHost& host, KeptGameInput& input) : host_(host), input_(input) {
  host_.world().AddSystem(this);
  RecordsPanel::hasBest = [this](int32_t id) { return HasBest(id); };
  RecordsPanel::watchBest = [this](int32_t id) { return Watch(id); };
}

BestGameWatch::~BestGameWatch() {
  host_.world().RemoveSystem(this);
  RecordsPanel::hasBest = nullptr;
  RecordsPanel::watchBest = nullptr;
}

bool BestGameWatch::HasBest(int level) const {
  const std::filesystem::path folder = DataFolderOf(host_);
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_regular_file(BestRunFile(folder, level), ec);
}

bool BestGameWatch::Watch(int level) {
  const std::filesystem::path file = BestRunFile(DataFolderOf(host_), level);
  std::string error;
  const std::optional<Replay> replay = ReadReplay(file, error);
  if (!replay || !replay->header.runClock || replay->header.level != level) {
    LogWarning(replay ? file.string() + ": not a kept game of level " + std::to_string(level)
                      : error);
    return false;
  }
  const auto& levels = GetDataOnGame::listLevels;
  const auto it = std::find_if(levels.begin(), levels.end(),
                               [level](const InfoDataLevel& l) { return l.id == level; });
  MENUGAMEMANAGER* menu = MENUGAMEMANAGER::ins.get();
  if (it == levels.end() || !menu) return false;
  // As the level's card starts it, less the player's choice of song to remember.
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) {
    music->LoadMusic(level, it->gain);
    music->OffSong();
  }
  GAMEMANAGER::infoDataLevel = &*it;
  // The taps land on their run times only on a clock that follows the frames, and the ball
  // runs after an off tap as it did in the kept game (the steady line or not).
  RunParameters run = host_.world().run();
  if (!before_) before_ = Before{run.followSongClock, run.steadyLine};
  run.followSongClock = false;
  run.steadyLine = std::any_of(
      replay->header.store.begin(), replay->header.store.end(),
      [](const auto& kept) { return kept.first == Comfort::KeySteadyLine && kept.second == 1; });
  host_.world().SetRun(run);
  input_.Feed(replay->taps, /*watched=*/true);
  menu->LevelClickPlayGame();
  return true;
}

void BestGameWatch::FrameStart(World& world) {
  if (!before_ || input_.feeding()) return;
  RunParameters run = world.run();
  run.followSongClock = before_->followSongClock;
  run.steadyLine = before_->steadyLine;
  world.SetRun(run);
  before_.reset();
}

}  // namespace zb
