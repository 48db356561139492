#pragma once
// The game's coordinate spaces and the pure maps between them.
//
// Design units: the portrait design area is 720x1280 units with the origin at the centre of
// the screen, x to the right and y UP, 1 unit = 1 design pixel; the visible area is
// x in [-360, 360], y in [-640, 640]. The design area is letterboxed (black bars) into
// whatever output the renderer has. World coordinates reach design units through an
// orthographic camera; the UI layer uses design units directly.
#include "platform/math.h"

namespace zb::gfx {

constexpr float kDesignWidth = 720.0f;
constexpr float kDesignHeight = 1280.0f;

// The world camera. position in world units; roll in degrees about z, counter-clockwise
// positive (a world point turns on screen by -roll); zoom = world units per design unit
// (2 shows twice as much of the world, everything half as large).
struct Camera {
  Vec2 position;
  float rollDegrees = 0;
  float zoom = 1;
  friend bool operator==(const Camera&, const Camera&) = default;
};

// World units -> design units through the camera, and back. A zoom <= 0 counts as 1.
Vec2 WorldToDesign(const Camera& camera, Vec2 world);
Vec2 DesignToWorld(const Camera& camera, Vec2 design);

// True when a circle (world units) touches the part of the world the camera shows: the
// 720x1280 design rectangle, turned by the roll and scaled by the zoom.
bool CircleInView(const Camera& camera, Vec2 centre, float radius);

// Where the design area lands in an output (window or image) of a given size in pixels:
// the largest 720:1280 rectangle that fits, centred, the rest black bars.
struct Letterbox {
  float x = 0, y = 0;  // top-left corner of the design area, output pixels
  float scale = 1;     // output pixels per design unit
  float width() const { return kDesignWidth * scale; }
  float height() const { return kDesignHeight * scale; }

  // A zero or negative output size gives a letterbox of scale 0 (maps everything to 0).
  static Letterbox Fit(float outputWidth, float outputHeight);

  // Design units -> output pixels (y down, origin at the output's top-left) and back.
  Vec2 DesignToPixel(Vec2 design) const;
  Vec2 PixelToDesign(Vec2 pixel) const;
};

// Maps a point given in window coordinates (mouse or touch, origin top-left, y down) of a
// window of windowSize to design units, undoing the letterbox. Points on the black bars
// map outside [-360, 360] x [-640, 640]; callers that need a hit inside may test that.
Vec2 WindowToDesign(Vec2 windowPoint, Vec2 windowSize);

}  // namespace zb::gfx
