#pragma once
// StatusTap: the verdict text of the play scene ("PERFECT 12"). Each verdict pops it to 1.5
// times its size; it shrinks back by 0.05 a frame. With reduced motion or low flash (read
// when it wakes) the verdict changes its words but never pops.
//
// Lives on the object that carries the verdict's TextMesh; the pop scales that object (its
// local scale), so the scene sizes the text with the TextMesh's font size, not the scale.
#include <string>

#include "platform/component.h"
#include "platform/ref.h"
#include "platform/text_mesh.h"

namespace zb {

class StatusTap : public Component {
  ZB_COMPONENT(StatusTap)
 public:
  // The verdict text of the current play scene (record-if-empty).
  static Ref<StatusTap> ins;

  Ref<TextMesh> sttTap;  // the text on the same object, found when the scene starts
  float fScale = 1;
  bool reducedMotion = false;  // no pop: the run's comfort choices, taken when it wakes

  // Shows the verdict ("PERFECT x", "GREAT x" or "GOOD x" followed by the count). Callable
  // from any frame step, also before this component's own first frame.
  void ShakeTap(const std::string& text);

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void SetScale(float s);
};

}  // namespace zb
