/*
 * Each Update recomputes the alpha from the source and never from this object's own last alpha, so
 * baseAlpha doesn't compound from frame to frame. Red, green and blue stay as they are.
 */
#include "menu/fade_with.h"

#include "platform/game_object.h"
#include "platform/sprites.h"

namespace zb {

void FadeWith::Fields(FieldVisitor& v) {
  v.Field("source", source);
  v.Field("baseAlpha", baseAlpha);
}

void FadeWith::Update() {
  const Sprite* from = source.get();
  if (!from) return;
  const float a = from->color.a * baseAlpha;
  // The sprite wins: on an object that has both, the text is left alone.
  if (auto* sprite = gameObject().GetComponent<Sprite>()) {
    sprite->SetColor({sprite->color.r, sprite->color.g, sprite->color.b, a});
  } else if (auto* text = gameObject().GetComponent<TextMesh>()) {
    text->SetColor({text->color.r, text->color.g, text->color.b, a});
  }
}

}  // namespace zb
