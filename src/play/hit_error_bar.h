#pragma once
// HitErrorBar: the early-or-late bar under the verdict text. A thin bar shows the PERFECT,
// GREAT and GOOD zones either side of its centre; every judged tap leaves a mark at its
// signed distance from its corner: left when the tap came early (the ball had not reached
// the corner yet), right when late, pinned to the bar's end beyond the GOOD limit. Each
// mark fades out over kFadeSeconds.
//
// The zones and the marks are drawn in the verdicts' colours of the run's palette
// (data/palette.h); the zones also differ in height, and ticks on the bar mark their ends.
//
// The player can switch the bar off in the settings panel (DATAMANAGER::KeyHitErrorOff):
// the bar then hides itself when it wakes and marks nothing.
//
// Units: tap distances in world units (those the taps are judged in); mark positions in the
// bar's local design units; seconds.
#include <array>
#include <cstddef>
#include <vector>

#include "data/palette.h"
#include "platform/component.h"
#include "platform/math.h"
#include "platform/ref.h"
#include "platform/sprite.h"

namespace zb {

class HitErrorBar : public Component {
  ZB_COMPONENT(HitErrorBar)
 public:
  static constexpr float kFadeSeconds = 1;

  // Scene: the pool of marks, hidden until used; the oldest is reused when all are showing.
  std::vector<Ref<Sprite>> marks;
  // Scene: design units from the bar's centre to its GOOD limit (the end of the bar).
  float halfWidth = 180;
  // Scene: the PERFECT, GREAT and GOOD zones, tinted when the bar wakes.
  std::array<Ref<Sprite>, 3> zones;
  Palette palette = Palette::Standard;  // the run's palette, taken when it wakes

  // The signed distance of a tap from its corner: the distance from `ball` to `corner`,
  // negative while the corner still lies ahead along `heading` (whole degrees, the heading
  // the ball ran into the corner on, before the tap's turn).
  static float SignedDistance(Vec3 ball, Vec3 corner, int heading);

  // Marks a judged tap (the ball's effects, which the scene hands this bar). Does nothing
  // with the bar switched off. Callable from any frame step.
  void MarkTap(float signedDistance);

  // Places a mark for one tap (the newest mark is drawn nearest).
  void Mark(float signedDistance);
  // The mark's x for a tap distance: proportional, pinned to +-halfWidth.
  float MarkX(float signedDistance) const;
  // The marks' colour for a tap distance: the verdict's colour in `palette`.
  static Color MarkColor(float signedDistance, Palette palette = Palette::Standard);
  // Whether the bar shows (not switched off by the player).
  bool shown() const;

  void Awake() override;
  void Update() override;

 private:
  std::vector<float> ages_;  // seconds since each mark of the pool was placed
  size_t next_ = 0;          // the pool's next mark
};

}  // namespace zb
