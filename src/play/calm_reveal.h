#pragma once
// CalmReveal: with low flash, an overlay that would appear at once (the end screen) fades in
// instead: each time its object is switched on, every sprite and text under it starts
// transparent and reaches its own alpha after `seconds`, evenly in time.
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/ref.h"

namespace zb {

class Sprite;
class TextMesh;

class CalmReveal : public Component {
  ZB_COMPONENT(CalmReveal)
 public:
  float seconds = 0.6f;

  void OnEnable() override;
  void Update() override;
  // How far the fade has come, 0 ... 1.
  float shown() const { return shown_; }

 private:
  struct Part {
    Ref<Sprite> sprite;
    Ref<TextMesh> text;
    float spriteAlpha = 1, textAlpha = 1;  // their own alphas, reached at the end of the fade
  };
  void Collect(GameObject& o);
  void Show(float share);
  std::vector<Part> parts_;
  bool collected_ = false;
  float shown_ = 1;
};

}  // namespace zb
