#pragma once
// FadeFollow: keeps the alpha of the sprite and the text on its own object at `source`'s
// alpha times `baseAlpha`, so the parts of an overlay fade with the overlay. It follows one
// frame behind (it reads the source in Update; fades step in routines, after Update). The
// object's sprite and text are looked up once, at the first Update.
#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class Sprite;
class TextMesh;

class FadeFollow : public Component {
  ZB_COMPONENT(FadeFollow)
 public:
  Ref<Sprite> source;
  float baseAlpha = 1;

  void Update() override;
  void Fields(FieldVisitor& v) override;

 private:
  bool looked_ = false;
  Ref<Sprite> sprite_;
  Ref<TextMesh> text_;
};

}  // namespace zb
