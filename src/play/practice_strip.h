#pragma once
// The practice's strip across the top of play: the level's sections (its star checkpoints
// and every eighth corner) as marks along a bar, the span practised lit on it, the rate, and
// the last lap's verdicts beside the best lap of this visit. A tap on a mark before the
// span's start (or on it) starts the span there; a tap on a mark after it ends the span
// there. The buttons under it do what the keys do: - and + the rate (Left / Right), the
// arrows the start (Up / Down), X leaves (Escape).
#include <optional>
#include <vector>

#include "data/practice_request.h"
#include "platform/component.h"
#include "platform/ref.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "platform/ui.h"

namespace zb {

class GAMEPLAYMANAGER;
class PlayerController;
class World;

// The practice asked for the play scene being built (GAMEMANAGER::practice, then cleared),
// what it leaves open filled from the level's last practice; empty when none was asked.
std::optional<PracticeRequest> TakePracticeRequest();

class PracticeStrip : public Component {
  ZB_COMPONENT(PracticeStrip)
 public:
  static constexpr float kWidth = 640;  // the bar's length on the screen, design units

  Ref<PlayerController> ball;     // scene
  Ref<GAMEPLAYMANAGER> gameplay;  // scene
  Ref<Sprite> sprSpan;            // scene: the lit span on the bar
  Ref<GameObject> objMarks;       // scene: the marks' parent (filled once the map is there)
  Ref<TextMesh> txtRate;          // scene: "PRACTICE 75 %"
  std::vector<Ref<Button>> buttons;  // scene: the strip's and its buttons' press areas

  // The named methods of its buttons: "PracticeSlower", "PracticeFaster",
  // "PracticeEarlier", "PracticeLater", "PracticeLeave", and "PracticeMark" + index.
  PracticeStrip();
  void Update() override;
  // The strip's x for corner `corner` (0 at the left end).
  float XOf(int32_t corner) const;
  // A tap on mark `index`: the span's start or end moves there.
  void TapMark(int index);

 private:
  void BuildMarks();
  bool built_ = false;
  int32_t shownFrom_ = -1, shownTo_ = -1, shownRate_ = -1;
};

// Builds the strip on `canvas` for `player`'s practice, and tells the ball its buttons'
// presses are not taps.
PracticeStrip* BuildPracticeStrip(World& world, GameObject* canvas, PlayerController* player,
                                  GAMEPLAYMANAGER* gm);

}  // namespace zb
