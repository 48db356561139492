#pragma once
// RunClock: the clock a run goes by, in seconds since its start tap. The ball in play and the
// track builder in the authoring scene both run on one, so that a corner laid at a tap's
// moment is reached at that same moment of the song.
//
// From frame to frame the clock moves on with the frame's span. While the run's song plays,
// the song's position is the master: the clock takes up a small drift a little each frame (so
// the ball never jumps on the jitter of a sound device), and when the two are further apart
// than kResyncSeconds (a stalled frame, a device that skipped) it is set to the song again.
// It never runs backwards: a clock ahead of the song holds still until the song catches up.
//
// Times: a frame covers the game time (frameStart, frameEnd] (World::time()); a press inside
// it is placed on the run's clock by At().
#include <optional>

namespace zb {

class RunClock {
 public:
  // Drift beyond this is mended at once; below it, kDriftTakenUp of it each frame.
  static constexpr double kResyncSeconds = 0.004;
  static constexpr double kDriftTakenUp = 0.1;

  bool running() const { return running_; }
  bool paused() const { return paused_; }

  // Starts the run at game time `pressTime` of the frame that ends at `frameEnd`: the run's
  // clock reads 0 at the press and frameEnd - pressTime at the frame's end.
  // `startsAt`: the run time at the press (a practice lap starts inside the song).
  void Start(double pressTime, double frameEnd, double startsAt = 0);
  // Run seconds per second of game time: the song's rate (a practice slows it; 1 else).
  // Takes effect from the next frame.
  void SetRate(double rate);
  double rate() const { return rate_; }
  void Stop() { running_ = paused_ = false; }

  // Holds the clock at game time `gameTime` of the current frame (a pause): it reads
  // At(gameTime) until Resume, and frames move it no more. Not running: nothing happens.
  void Pause(double gameTime);
  // Goes on from the held reading, from game time `gameTime` of the frame that ends at
  // `frameEnd`: at the frame's end it reads the held time plus frameEnd - gameTime. Call it
  // in place of BeginFrame in the frame the pause ends.
  void Resume(double gameTime, double frameEnd);

  // Moves the clock over the frame (frameStart, frameEnd]. `songRunTime` is the run time the
  // song's position stands for at the frame's end, when the run's song is playing.
  void BeginFrame(double frameStart, double frameEnd, std::optional<double> songRunTime);

  // The run's time at game time `gameTime` of the current frame (clamped to the frame).
  double At(double gameTime) const;
  // The run's time at the end of the current frame.
  double now() const { return end_; }

 private:
  bool running_ = false;
  bool paused_ = false;
  double frameStart_ = 0, frameEnd_ = 0;  // game time of the current frame's span
  double start_ = 0, end_ = 0;            // run time at the span's start and end
  double rate_ = 1;
};

}  // namespace zb
