/*
 * Multiplies a source sprite's alpha and writes it to its own object's sprite and text, leaving
 * the rest of their colour alone.
 */
#include "platform/fade_follow.h"

#include "platform/game_object.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {

void FadeFollow::Fields(FieldVisitor& v) {
  v.Field("source", source);
  v.Field("baseAlpha", baseAlpha);
}

void FadeFollow::Update() {
  const Sprite* from = source.get();
  // Without a source, both alphas stay as they were.
  if (!from) return;
  const float a = from->color.a * baseAlpha;
  if (!looked_) {
    sprite_ = gameObject().GetComponent<Sprite>();
    text_ = gameObject().GetComponent<TextMesh>();
    // Set even if neither was found: one added later is not followed.
    looked_ = true;
  }
  if (Sprite* s = sprite_.get()) s->color.a = a;
  if (TextMesh* t = text_.get()) t->color.a = a;
}

}  // namespace zb
