#pragma once
// The best game of each level, kept as a replay (app/replay_file.h) in the data folder:
// <data dir>/best/<level id>.replay. Any game the player plays (a --play run, headless or in
// a window, or a game started from the menu's cards) is watched by a BestGameKeeper; when
// its end screen finds it at the head of its level's records (data/records.h), the game's
// taps are written on its run's clock (a "clock run" replay), whole (beside the last one and
// renamed over it). Kept so, the game is judged the same on any frame clock:
// `zigbeat --replay-best ID` plays it headless on a fixed frame time and prints its JSON
// line, and WATCH BEST (menu/records_panel.h) plays it in the window as it was played.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/frame_stepper.h"
#include "app/replay_file.h"
#include "platform/input.h"
#include "platform/world.h"

namespace zb {

class GameHost;
class PlayState;

// Where level `level`'s best game is kept, under `dataDir`.
std::filesystem::path BestRunFile(const std::filesystem::path& dataDir, int level);
// The data folder of the host's store; empty for a store in memory (nothing is kept).
std::filesystem::path DataFolderOf(GameHost& host);

// The game of the play scene now at its end screen heads its level's records.
bool GameIsLevelsBest();

// Keeps the best game of each level the player plays on `host`, from the host's world, which
// it joins for its lifetime. It takes the stored values a game starts from when its play scene is
// built, and writes the game when its end screen shows it to be the level's best. A watched game
// (PlayState::watched) is never kept; a host with no data folder keeps nothing.
class BestGameKeeper : public FrameSystem {
 public:
  explicit BestGameKeeper(GameHost& host);
  ~BestGameKeeper() override;
  BestGameKeeper(const BestGameKeeper&) = delete;
  BestGameKeeper& operator=(const BestGameKeeper&) = delete;
  void Render(World&) override { Check(); }
  void SceneUnloaded(World&) override { seen_ = nullptr; }
  // Looks at the game on show now (also at the end of a run, after its last frame).
  void Check();

 private:
  void Write(const PlayState& game);

  GameHost& host_;
  const PlayState* seen_ = nullptr;  // the game on show, once its values are taken
  int level_ = 0;
  std::vector<std::pair<std::string, int32_t>> store_;
  bool done_ = false;  // this game is kept, or needs no look any more
};

// Feeds a kept game's taps to the frames as input: the start tap its wait after the play
// scene was built, and every later tap in the frame whose span of the run's clock holds its
// run time, at its moment within the frame. The run's clock must follow the frames
// (RunParameters::followSongClock off): then each tap lands on its run time exactly.
//
// In front of another source (the window's) it feeds only the one game it is given, and
// while it does, the player's own taps (Space, the pointer) are left out: the other keys
// pass (Escape pauses the watched game), and everything passes while that game is paused
// and from its end screen on.
class KeptGameInput : public InputSource {
 public:
  KeptGameInput(World& world, InputSource* inner) : world_(world), inner_(inner) {}
  void SetInner(InputSource* inner) { inner_ = inner; }

  // Feeds `taps` to the next play scene's game (its PlayState marked watched when `watched`).
  void Feed(RunClockTaps taps, bool watched);
  // A game is fed, or waits for its play scene.
  bool feeding() const { return armed_; }

  void Sample(int64_t frame, double time, Input& input) override;
  bool QuitRequested() const override { return inner_ && inner_->QuitRequested(); }

 private:
  // The game times in (frameStart, frameEnd] of the taps due in this frame.
  std::vector<double> DueTaps(const PlayState& game, double frameStart, double frameEnd);
  void PassOthers(int64_t frame, double time, Input& input);

  World& world_;
  InputSource* inner_;
  RunClockTaps taps_;
  bool armed_ = false, watched_ = false;
  PlayState* game_ = nullptr;  // the game fed, once its scene is built
  bool startGiven_ = false;
  size_t next_ = 0;  // the next of taps_.runTimes
  Input others_;     // the inner source's input, for the keys that pass
};

// A run's frames with a KeptGameInput in front of the run's own input.
class KeptGameStepper : public FrameStepper {
 public:
  explicit KeptGameStepper(KeptGameInput& input) : input_(input) {}
  InputSource* Wrap(InputSource* input) override {
    input_.SetInner(input);
    return &input_;
  }

 private:
  KeptGameInput& input_;
};

// WATCH BEST in a window: hands the RECORDS panel its hooks (whether a level has a kept
// game; play it) and joins the host's world, for its lifetime. A game to watch is read
// from its file (a bad one is one line, and nothing starts), the level is started as its
// card starts it, and `input` feeds the game its taps while the ball keeps the frames' clock.
class BestGameWatch : public FrameSystem {
 public:
  BestGameWatch(GameHost& host, KeptGameInput& input);
  ~BestGameWatch() override;
  BestGameWatch(const BestGameWatch&) = delete;
  BestGameWatch& operator=(const BestGameWatch&) = delete;
  bool HasBest(int level) const;
  bool Watch(int level);
  // Once the watched game's scene is gone, the ball follows its song again, and the steady
  // line is the player's choice again.
  void FrameStart(World& world) override;

 private:
  GameHost& host_;
  KeptGameInput& input_;
  // The run's own choices while a game is watched, given back when it is over.
  struct Before {
    bool followSongClock;
    std::optional<bool> steadyLine;
  };
  std::optional<Before> before_;
};

}  // namespace zb
