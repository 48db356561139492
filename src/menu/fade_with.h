#pragma once
// FadeWith: keeps the alpha of the sprite or text on its own object at `source`'s alpha
// times `baseAlpha`, so the parts of an overlay fade in with the overlay. It follows one
// frame behind (it reads the source in Update; fades step in routines, after Update).
#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class Sprite;

class FadeWith : public Component {
  ZB_COMPONENT(FadeWith)
 public:
  Ref<Sprite> source;
  float baseAlpha = 1;

  void Update() override;
  void Fields(FieldVisitor& v) override;
};

}  // namespace zb
