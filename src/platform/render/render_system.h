#pragma once
// RenderSystem: draws the world each frame. It keeps its own list of the drawable
// components (sprites, tiled sprites, text, particles, trails) and cameras on the frame's
// visit list: a component joins it when it goes live and leaves it when it is disabled,
// deactivated or destroyed. Each frame it leaves out what lies outside the view, sorts the
// rest by z (larger z farther, drawn first) and then creation order, and hands them to the
// renderer through the first camera. Objects below a UiLayer are drawn in design units on
// top of the world (or behind it, for a background layer). Drawables below a ScrollArea are
// clipped to its view.
//
// WarmUp (World::WarmUp, from a scene's loading frames) has the renderer rasterise every
// picture and text of the world's drawables, active or not, at the size it would be drawn
// now, so the frame that first shows them does not stall; WarmUpPicture does it for a
// picture a sprite will switch to (the next background, an animation's frames).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/render/renderer.h"
#include "platform/world.h"

namespace zb {

class Camera;
class ParticleEffect;
class ScrollArea;
class Sprite;
class TextMesh;
class TiledSprite;
class Trail;
class UiLayer;

class RenderSystem : public FrameSystem {
 public:
  explicit RenderSystem(gfx::Renderer& renderer) : renderer_(renderer) {}
  void FrameStart(World&) override { renderer_.BeginFrame(); }
  void Render(World& world) override;
  void VisitListChanged(Component& c, bool joined) override;
  void WarmUp(World& world, bool behindCover) override;
  int WarmingUp() const override { return enabled_ ? renderer_.preparingCount() : 0; }
  void WarmUpPicture(World& world, const Component& drawable, const std::string& picture) override;
  void ReleasePicture(World&, const std::string& picture) override {
    renderer_.ReleasePicture(picture);
  }
  void SceneUnloaded(World&) override { renderer_.SceneLeft(); }
  // Draw only when enabled (headless runs draw just the frame they save).
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  gfx::Renderer& renderer() { return renderer_; }
  // Drawables on the list (cameras not counted), drawn or not.
  int drawableCount() const { return static_cast<int>(entries_.size()); }

 private:
  enum class Kind : std::uint8_t { Sprite, ClippedSprite, TiledSprite, Text, Particles, Trail };
  struct Entry {
    Component* component = nullptr;
    Kind kind = Kind::Sprite;
    // What the object's ancestors say, found at hierarchy version `version`.
    std::uint64_t version = 0;
    const UiLayer* ui = nullptr;                 // nearest UiLayer at or above the object
    std::vector<const ScrollArea*> scrollAreas;  // above the object, nearest first
  };
  struct Item {
    float z;
    std::uint64_t order;
    gfx::DrawCommand command;
  };

  struct CullView;
  static bool Classify(const Component& c, Kind& kind);
  static void FindAncestry(Entry& entry, std::uint64_t version);
  // The camera the world draws through: its first camera, live or not.
  static gfx::Camera SceneCamera(World& world, std::uint64_t pass);
  // The entry's draw command as it would be drawn now (layer units; showing `picture` when
  // given), or false when it draws nothing. With `views` (one per layer) set, also false when it
  // surely lies outside its layer's view.
  static bool Build(const Entry& entry, const GameObject::WorldPose& pose, const CullView* views,
                    Item& item, const std::string* picture = nullptr);
  // Build's part for each kind, at the entry's layer; `view` is that layer's view or null.
  static bool BuildTiledSprite(const TiledSprite& tiled, gfx::Layer layer, const CullView* view,
                               const GameObject::WorldPose& pose, const std::string* picture,
                               Item& item);
  static bool BuildSprite(const Sprite& sprite, bool clipped, gfx::Layer layer,
                          const CullView* view, const GameObject::WorldPose& pose,
                          const std::string* picture, Item& item);
  static bool BuildText(const TextMesh& text, gfx::Layer layer, const GameObject::WorldPose& pose,
                        Item& item);
  static bool BuildParticles(const ParticleEffect& fx, gfx::Layer layer,
                             const GameObject::WorldPose& pose, Item& item);
  static bool BuildTrail(const Trail& trail, gfx::Layer layer, const GameObject::WorldPose& pose,
                         Item& item);

  gfx::Renderer& renderer_;
  bool enabled_ = true;
  std::vector<Entry> entries_;
  std::unordered_map<const Component*, std::size_t> index_;  // component -> entries_ slot
  std::vector<const Camera*> cameras_;
  std::vector<Item> items_;            // this frame's visible drawables first; kept between frames
  std::vector<std::uint32_t> sorted_;  // draw order of items_
};

}  // namespace zb
