#pragma once
// The full-screen card of a shown ad: a dark panel, what is showing, a countdown and a
// close button once the ad may be closed. While it shows (with the pause option on) the
// game's frames stand still; the card counts down on the real clock.
#include "platform/ads_sdk/ad_network.h"
#include "platform/input.h"
#include "platform/render/renderer.h"

namespace zb {

class AdCard {
 public:
  // Advances the shown ad by dt, closes it on a click of its close button, and draws it.
  // `renderer` may be null (headless: the network's auto-close ends the ad).
  static void Step(ads::AdNetwork& network, double dt, const Input& input, gfx::Renderer* renderer);
};

}  // namespace zb
