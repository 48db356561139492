/*
 * Names the sprite components' fields to a FieldVisitor and fits a box collider to a tiled
 * sprite's rectangle.
 */
#include "platform/sprite.h"

#include "platform/collider.h"
#include "platform/game_object.h"

namespace zb {

void Sprite::Fields(FieldVisitor& v) {
  v.Field("picture", picture);
  v.Field("color", color);
  v.Field("size", size);
  v.Field("spriteScale", spriteScale);
  v.Field("offset", offset);
}

void ClippedSprite::Fields(FieldVisitor& v) {
  Sprite::Fields(v);
  v.Field("clipTopRight", clipTopRight);
}

// Doesn't call Sprite::Fields, so size, spriteScale and offset are not visited for a tiled sprite.
void TiledSprite::Fields(FieldVisitor& v) {
  v.Field("picture", picture);
  v.Field("color", color);
  // Far past any piece a map lays; a tile count from these stays countable.
  v.Field("dimensions", dimensions, -kMaxTiledSpan, kMaxTiledSpan);
  v.Field("tileLength", tileLength, 0, kMaxTiledSpan);
}

void TiledSprite::CreateBoxCollider() {
  auto* box = gameObject().GetComponent<BoxCollider>();
  if (!box) box = gameObject().AddComponent<BoxCollider>();
  box->SetSize(dimensions);
  // Dimensions (100, 400) give offset (0, 200), so the box starts at the pivot.
  box->SetOffset({0, dimensions.y * 0.5f});
}

}  // namespace zb
