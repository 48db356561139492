#pragma once
// FrameTimeSnap: the frame time the game is given in a window. A display's frames jitter by a
// fraction of a millisecond around its period; the game's frame-time waits (as long as the
// last frame took) then resume a frame late whenever a frame is a little shorter than the
// one before, and an animation meant for every frame moves every other one. So a measured
// time within `tolerance` of the period is given as the period, and what that leaves over is
// carried into the next frames: the game's clock never drifts from the wall's by more than
// `tolerance`. A frame far from the period (a stall, a rest) is given as measured.
namespace zb {

class FrameTimeSnap {
 public:
  FrameTimeSnap(double period, double tolerance) : period_(period), tolerance_(tolerance) {}

  // The frame time to give the game for a frame that measured `measured` seconds.
  double Next(double measured) {
    const double owed = measured + carried_;
    if (period_ > 0 && owed > period_ - tolerance_ && owed < period_ + tolerance_) {
      carried_ = owed - period_;
      return period_;
    }
    carried_ = 0;
    return owed > 0 ? owed : measured;
  }

 private:
  double period_;
  double tolerance_;
  double carried_ = 0;  // measured time not yet given to the game (negative: given ahead)
};

}  // namespace zb
