#pragma once
// AutoPlayer: a bot that taps as a perfect player would, from what the screen shows. It sits
// in front of the frame's real input source and adds a Space press at the moment within the
// frame when the ball, running on along its heading, is nearest the next corner node, and
// one start tap as soon as the game accepts taps. Its taps reach the ball through the same
// Input as a player's.
#include <cstdint>
#include <optional>

#include "platform/input.h"

namespace zb {

class World;

class AutoPlayer : public InputSource {
 public:
  // `inner` (may be null) is sampled first each frame; the bot adds its taps to that input.
  AutoPlayer(World& world, InputSource* inner) : world_(world), inner_(inner) {}

  void Sample(int64_t frame, double time, Input& input) override;
  bool QuitRequested() const override { return inner_ && inner_->QuitRequested(); }
  int taps() const { return taps_; }
  // A key or button (RawCode) the bot presses in place of Space, as a player's own tap key
  // comes: it taps only while the player's keys bind it to the tap. 0: Space.
  RawCode pressCode = 0;

 private:
  // The moment of this frame's tap, if the bot taps in it.
  std::optional<double> TapTime() const;
  World& world_;
  InputSource* inner_;
  bool held_ = false;
  int taps_ = 0;
};

}  // namespace zb
