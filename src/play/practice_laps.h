#pragma once
// PracticeLaps: the ball's part that loops a span of the level (PlayState::practice). A lap
// places the ball on the span's first corner, turned as that corner's tap turns it, and
// starts the song two beats before that corner's moment: "2", "1" count in on the beat
// while the ball waits, and on the corner's moment it runs. Once the span's last corner is
// tapped, or the ball falls, the lap is over: its verdicts are kept and the next lap starts
// at once. The song plays at the practice's rate with its pitch kept; the ball's time stays
// the song's clock, so every corner still falls on its hit.
//
// Corners are counted from 0, the map's first corner node; corner c is judged by the game's
// tap c + 1 (the start tap is tap 0).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/ref.h"
#include "platform/text_mesh.h"

namespace zb {

class PlayerController;
class PlayState;

class PracticeLaps {
 public:
  static constexpr int kCountInBeats = 2;

  // One lap's verdicts.
  struct Lap {
    int32_t number = 0;  // from 1
    bool won = false;    // every corner of the span taken, the ball on the track
    int32_t perfect = 0, great = 0, good = 0, none = 0;
    int32_t taps = 0;  // corners tapped
    std::vector<double> tapTimes;  // game time of each judged tap, seconds
    double songFrom = 0;           // song second the lap's song started at
    double songAt = 0;             // the game time it started at
  };

  Ref<TextMesh> txtCountIn;  // scene: the count-in's number (hidden when not counting)
  Ref<TextMesh> txtLap;      // scene: the last lap's verdicts and the best so far

  // The song time, in seconds, at which the ball reaches each corner (from the map, the
  // ball's place before the start tap and the level's speed).
  static std::vector<double> CornerTimes(const GameObject& conner, Vec3 start, float speed);

  bool begun() const { return begun_; }
  // Starts the practice (the first lap) in the frame ending at `frameEnd`: the ball stands on
  // the track where the level starts it.
  void Begin(PlayerController& ball, double frameEnd);
  // Once a frame, before the ball takes its presses: the count-in, and the run's start on
  // the lap's first corner. True while the ball waits (it takes no taps).
  bool Step(PlayerController& ball, double frameStart, double frameEnd);
  // After a tap (the ball judged it): the lap ends once its last corner has been tapped.
  void Tapped(PlayerController& ball, double at, double frameEnd);
  // The ball fell: the lap is lost and the next begins.
  void Fell(PlayerController& ball, double frameEnd);
  // A pause of `held` seconds of game time: the count-in waits as long.
  void Held(double held) { runStartsAt_ += held; }
  // The ball was placed in this frame: the track's contacts change under it by a jump, not
  // by a fall.
  bool placing(int64_t frame) const { return frame <= placedInFrame_ + 1; }
  bool waiting() const { return waiting_; }

  // Moves the span's start by `corners` of the strip's marks (Up / Down), or steps the rate
  // by `steps` of 5 % (Left / Right); the lap starts again at once.
  void MoveStart(PlayerController& ball, int marks, double frameEnd);
  void StepRate(PlayerController& ball, int steps, double frameEnd);
  // Sets the span to [from, to] (the strip's taps) and starts again.
  void SetSpan(PlayerController& ball, int32_t from, int32_t to, double frameEnd);

  const std::vector<Lap>& laps() const { return laps_; }
  // The best lap so far this visit (most PERFECT among the won ones, else among all); null
  // before the first lap ends.
  const Lap* best() const;
  // The strip's marks: the star checkpoints and every eighth corner, in order, 0 first.
  const std::vector<int32_t>& marks() const { return marks_; }
  int32_t cornerCount() const { return static_cast<int32_t>(times_.size()); }
  // Seconds of song the count-in takes (two beats).
  double countInSeconds() const { return countIn_; }
  double CornerTime(int32_t corner) const;

 private:
  void StartLap(PlayerController& ball, double frameEnd);
  void EndLap(PlayerController& ball, bool won, double frameEnd);
  void ShowCount(double frameEnd);
  void ShowLap();
  void Remember(const PlayerController& ball) const;

  bool begun_ = false;
  bool waiting_ = false;  // counting in: the ball stands on the first corner
  int64_t placedInFrame_ = -10;  // the frame the ball was last placed in
  Vec3 startPlace_{};  // where the level starts the ball
  std::vector<double> times_;
  std::vector<int32_t> headings_;  // the ball's heading after each corner's tap
  std::vector<int32_t> marks_;
  double countIn_ = 1;
  double rate_ = 1;
  double runStartsAt_ = 0;  // game time the lap's run starts (the first corner's moment)
  int shown_ = 0;
  std::vector<Lap> laps_;
  std::vector<double> tapTimes_;  // this lap's so far
  double songFrom_ = 0;
  double songAt_ = 0;
};

}  // namespace zb
