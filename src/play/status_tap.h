#pragma once
// StatusTap: the verdict text of the play scene ("PERFECT 12"). Each verdict pops it to 1.5
// times its size; it shrinks back by 0.05 a frame. With reduced motion or low flash (read
// when it wakes) the verdict changes its words but never pops.
//
// Lives on the object that carries the verdict's TextMesh; the pop scales that object (its
// local scale), so the scene sizes the text with the TextMesh's font size, not the scale.
//
// The words stand on a plate in the verdict's colour of the run's palette (data/palette.h),
// in black or white, whichever reads on it; the plate is a child, so it pops with them, and
// is as wide as the words. With low flash a new verdict's colours ease in over
// kCalmSeconds instead of coming at once, and the plate keeps one width.
#include <string>

#include "data/palette.h"
#include "platform/component.h"
#include "platform/ref.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {

class StatusTap : public Component {
  ZB_COMPONENT(StatusTap)
 public:
  // The verdict text of the current play scene (record-if-empty).
  static Ref<StatusTap> ins;

  Ref<TextMesh> sttTap;  // the text on the same object, found when the scene starts
  float fScale = 1;
  bool reducedMotion = false;           // no pop: the run's comfort choices, taken when it wakes
  Ref<Sprite> sprPlate;                 // scene: the plate behind the words, hidden until a verdict
  Palette palette = Palette::Standard;  // the run's palette, taken when it wakes
  bool lowFlash = false;                // the run's comfort choice, taken when it wakes
  static constexpr float kCalmSeconds = 0.6f;

  // The plate's width for these words at this font size (design units): the words, at the
  // widest letters of the font, and a little room either side.
  static float PlateWidth(const std::string& text, float fontSize);

  // Shows the verdict ("PERFECT x", "GREAT x" or "GOOD x" followed by the count). Callable
  // from any frame step, also before this component's own first frame.
  void ShakeTap(const std::string& text);
  // No verdict shown (a practice's new lap has judged nothing yet).
  void Clear();
  // Colours the plate and the words for a verdict (0 PERFECT, 1 GREAT, 2 GOOD) and shows the
  // plate; call it with the verdict's ShakeTap.
  void ColourVerdict(int verdict);
  // Fades the words and the plate out over kCalmSeconds, then switches the verdict off (the
  // end screen's way to put it away with low flash).
  void FadeAway();

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void SetScale(float s);
  void ShowColours(float share);  // the plate and the words `share` of the way to the new ones
  Color plateFrom_, plateTo_, wordsFrom_, wordsTo_;
  float fade_ = 1;  // how far the colours have come, 1 when there
  bool fadingAway_ = false;
};

}  // namespace zb
