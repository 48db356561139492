#pragma once
// RenderSystem: draws the world each frame. It gathers every live drawable component
// (sprites, tiled sprites, text, particles, trails), sorts each layer by z (larger z
// farther, drawn first) and then creation order, and hands them to the renderer through
// the active camera. Objects below a UiLayer are drawn in design units on top of the
// world (or behind it, for a background layer). Drawables below a ScrollArea are clipped to
// its view.
#include "platform/render/renderer.h"
#include "platform/world.h"

namespace zb {

class RenderSystem : public FrameSystem {
 public:
  explicit RenderSystem(gfx::Renderer& renderer) : renderer_(renderer) {}
  void Render(World& world) override;
  // Draw only when enabled (headless runs draw just the frame they save).
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  gfx::Renderer& renderer() { return renderer_; }

 private:
  gfx::Renderer& renderer_;
  bool enabled_ = true;
};

}  // namespace zb
