#include "platform/render/view.h"

#include <algorithm>
#include <cmath>

namespace zb::gfx {

namespace {
float UsableZoom(float zoom) {
  return zoom > 0 ? zoom : 1.0f;
}
}  // namespace

Vec2 WorldToDesign(const Camera& camera, Vec2 world) {
  // The camera rolls counter-clockwise, so the world turns the other way on screen.
  return Rotate(world - camera.position, -camera.rollDegrees) * (1.0f / UsableZoom(camera.zoom));
}

Vec2 DesignToWorld(const Camera& camera, Vec2 design) {
  return Rotate(design * UsableZoom(camera.zoom), camera.rollDegrees) + camera.position;
}

bool CircleInView(const Camera& camera, Vec2 centre, float radius) {
  // Work in the camera's frame, where the view is an axis-aligned rectangle; then the exact
  // circle-rectangle test is the distance from the centre to the rectangle.
  float zoom = UsableZoom(camera.zoom);
  Vec2 local = Rotate(centre - camera.position, -camera.rollDegrees);
  float halfW = kDesignWidth * 0.5f * zoom;
  float halfH = kDesignHeight * 0.5f * zoom;
  float dx = std::max(std::fabs(local.x) - halfW, 0.0f);
  float dy = std::max(std::fabs(local.y) - halfH, 0.0f);
  float r = std::max(radius, 0.0f);
  return dx * dx + dy * dy <= r * r;
}

Letterbox Letterbox::Fit(float outputWidth, float outputHeight) {
  Letterbox box;
  if (outputWidth <= 0 || outputHeight <= 0) {
    box.scale = 0;
    return box;
  }
  box.scale = std::min(outputWidth / kDesignWidth, outputHeight / kDesignHeight);
  box.x = (outputWidth - box.width()) * 0.5f;
  box.y = (outputHeight - box.height()) * 0.5f;
  return box;
}

Vec2 Letterbox::DesignToPixel(Vec2 design) const {
  return {x + (design.x + kDesignWidth * 0.5f) * scale,
          y + (kDesignHeight * 0.5f - design.y) * scale};
}

Vec2 Letterbox::PixelToDesign(Vec2 pixel) const {
  if (scale <= 0) return {};
  return {(pixel.x - x) / scale - kDesignWidth * 0.5f,
          kDesignHeight * 0.5f - (pixel.y - y) / scale};
}

Vec2 WindowToDesign(Vec2 windowPoint, Vec2 windowSize) {
  return Letterbox::Fit(windowSize.x, windowSize.y).PixelToDesign(windowPoint);
}

}  // namespace zb::gfx
