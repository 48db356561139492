#pragma once
// Draw commands: plain values a caller fills in each frame and submits to the Renderer,
// which draws them in submission order within a layer, the layers in the order Background
// (design units, behind everything: full-screen backgrounds), World (through the camera),
// Ui (design units, on top). The caller sorts (by z) before submitting.
//
// Units: positions, sizes and widths are in the command's layer units (world units for
// Layer::World, design units for Layer::Background and Layer::Ui); angles in degrees,
// counter-clockwise positive. Colours are (r, g, b, a) floats; each component is drawn clamped to
// [0, 1], so (2, 0.5, 0, 1) draws as (1, 0.5, 0, 1). Pictures are tinted by multiplying with the
// colour, so a white picture takes the colour exactly.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/math.h"

namespace zb::gfx {

enum class Layer { Background, World, Ui };

// Normal: alpha blending. Add: additive (glows, sparks).
enum class BlendMode { Normal, Add };

// The visible part of a picture in its own 0..1 frame, (0, 0) at the bottom-left and
// (1, 1) at the top-right. A loading bar at fraction f uses {0, 0, f, 1}: the left part
// shows, unsquashed. Values are clamped to [0, 1]; an empty rectangle draws nothing.
struct ClipRect {
  float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

// A rectangle of the screen in design units (x0, y0 its bottom-left corner, x1, y1 its
// top-right), whatever the command's layer. A command with a clipRect draws only inside
// it (a scroll area's view); an empty rectangle hides the command. No clipRect: no limit.
struct ScreenRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// A picture from <assets>/sprites/NAME.svg (or NAME.png) on a rotated quad.
struct Sprite {
  Layer layer = Layer::World;
  std::string picture;  // name without extension, e.g. "ball"
  Vec2 position;        // centre of the full (unclipped) quad
  float rotation = 0;   // degrees about the centre
  float width = 100, height = 100;
  Color color;
  ClipRect clip;
  BlendMode blend = BlendMode::Normal;
  std::optional<ScreenRect> clipRect;
  friend bool operator==(const Sprite&, const Sprite&) = default;
};

// A picture repeated along the piece's length, as for a straight track piece 160 wide and
// L long. Unrotated, the width runs along x and the length along y; the first tile starts
// at the bottom end and the last one is cut short (not squashed) where the length ends.
// tileLength <= 0 uses the width (square tiles).
struct TiledSprite {
  Layer layer = Layer::World;
  std::string picture;
  Vec2 position;  // centre of the piece
  float rotation = 0;
  float width = 160;
  float length = 160;
  float tileLength = 160;
  Color color;
  BlendMode blend = BlendMode::Normal;
  std::optional<ScreenRect> clipRect;
  friend bool operator==(const TiledSprite&, const TiledSprite&) = default;
};

enum class TextAlign { Center, Left, Right };

// A line (or lines, split at '\n') of DejaVu Sans Bold. pixelSize is the font size in layer
// units, scale multiplies it (for pop animations). The text box is centred vertically on
// position; horizontally position is its centre, left edge or right edge by align.
struct Text {
  Layer layer = Layer::Ui;
  std::string text;  // UTF-8
  Vec2 position;
  float pixelSize = 40;
  Color color;
  TextAlign align = TextAlign::Center;
  float scale = 1;
  float rotation = 0;
  std::optional<ScreenRect> clipRect;
  friend bool operator==(const Text&, const Text&) = default;
};

// One soft round dot of a particle burst. size is the dot's diameter.
struct Particle {
  Vec2 position;
  float size = 10;
  Color color;
  friend bool operator==(const Particle&, const Particle&) = default;
};

// Soft round dots drawn with one generated radial-gradient texture, in one batch.
struct Particles {
  Layer layer = Layer::World;
  std::vector<Particle> dots;
  BlendMode blend = BlendMode::Add;
  std::optional<ScreenRect> clipRect;
  friend bool operator==(const Particles&, const Particles&) = default;
};

// A polyline that starts startWidth wide with the colour's alpha and narrows to endWidth
// and fades to endAlpha (a multiplier of the colour's alpha) at its last point. Points
// closer together than a thousandth of a unit are merged; fewer than two points draw nothing.
struct Trail {
  Layer layer = Layer::World;
  std::vector<Vec2> points;  // from the head (wide end) to the tail
  float startWidth = 20;
  float endWidth = 0;
  Color color;
  float endAlpha = 0;
  BlendMode blend = BlendMode::Normal;
  std::optional<ScreenRect> clipRect;
  friend bool operator==(const Trail&, const Trail&) = default;
};

// A filled rectangle (overlays, ad cards).
struct Rect {
  Layer layer = Layer::Ui;
  Vec2 position;  // centre
  float width = 100, height = 100;
  float rotation = 0;
  Color color;
  BlendMode blend = BlendMode::Normal;
  std::optional<ScreenRect> clipRect;
  friend bool operator==(const Rect&, const Rect&) = default;
};

using DrawCommand = std::variant<Sprite, TiledSprite, Text, Particles, Trail, Rect>;

// The layer of any command.
inline Layer LayerOf(const DrawCommand& command) {
  return std::visit([](const auto& c) { return c.layer; }, command);
}

}  // namespace zb::gfx
