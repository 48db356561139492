#pragma once
// Pictures from the sprite collection: whole, clipped to a corner, or tiled along a length.
// Drawn by the render backend each frame while active, by z (larger z farther), then
// creation order (platform/render/render_system.h).
#include <string>
#include <utility>

#include "platform/component.h"
#include "platform/math.h"

namespace zb {

// A picture from the sprite collection (assets/sprites/NAME.svg), centred on the object.
class Sprite : public Component {
  ZB_COMPONENT(Sprite)
 public:
  std::string picture;  // sprite name; empty draws nothing
  Color color{};        // components above 1 draw as 1
  Vec2 size{100, 100};  // local units at sprite scale 1
  Vec3 spriteScale{1, 1, 1};
  Vec2 offset{};  // centre relative to the pivot, local units

  const std::string& pictureName() const { return picture; }
  void SetPicture(std::string name) { picture = std::move(name); }
  void SetColor(Color c) { color = c; }
  void SetSpriteScale(Vec3 s) { spriteScale = s; }
  void Fields(FieldVisitor& v) override;
};

// A sprite drawn only up to its top-right clip corner (unit coordinates of its own
// rectangle): a bar at (0.25, 1) shows its left quarter, at (1, 0.5) its lower half.
class ClippedSprite : public Sprite {
  ZB_COMPONENT(ClippedSprite)
 public:
  Vec2 clipTopRight{1, 1};
  void SetClip(Vec2 topRight) { clipTopRight = topRight; }
  void Fields(FieldVisitor& v) override;
};

// A picture repeated along its length. The rectangle grows from the pivot along local +y:
// `dimensions` is (width, length) in local units; one tile covers `tileLength` units.
class TiledSprite : public Sprite {
  ZB_COMPONENT(TiledSprite)
 public:
  // The largest width, length or tile length a template may give, world units.
  static constexpr float kMaxTiledSpan = 1e6f;
  Vec2 dimensions{100, 100};
  float tileLength = 100;  // 0: square tiles as wide as the sprite
  void SetDimensions(Vec2 d) { dimensions = d; }
  // Makes (or resizes) the object's box collider to cover the tiled rectangle.
  void CreateBoxCollider();
  void Fields(FieldVisitor& v) override;
};

}  // namespace zb
