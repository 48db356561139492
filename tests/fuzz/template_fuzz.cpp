// The template and map loader: any text is refused with one line, or becomes objects that
// live through a few frames, drawn and with their triggers, and save back. Animators are
// played and tiled sprites given their triggers, as the game does with them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/sprite.h"
#include "platform/sprite_animator.h"
#include "platform/templates.h"
#include "platform/world.h"
#include "track/track_room.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One offscreen target for the whole run: opening one per input would cost more than
  // the input itself.
  static std::unique_ptr<zb::gfx::Renderer> renderer = [] {
    zb::fuzz::QuietLog();
    zb::World registration;
    zb::RegisterTrackRoom(registration);  // the platform's components and the map's own
    zb::gfx::RenderSettings settings;
    settings.assetsDir = ZIGBEAT_FUZZ_ASSETS;
    return zb::gfx::Renderer::OpenOffscreen(settings);
  }();
  auto tpl = zb::TemplateLibrary::Parse(std::string(reinterpret_cast<const char*>(data), size),
                                        "fuzz.json");
  if (!tpl) return 0;
  zb::World world;
  zb::PhysicsSystem physics;
  world.AddSystem(&physics);
  std::unique_ptr<zb::RenderSystem> render;
  if (renderer) {
    render = std::make_unique<zb::RenderSystem>(*renderer);
    world.AddSystem(render.get());
  }
  zb::GameObject* root = zb::TemplateLibrary::Instantiate(world, *tpl);
  world.Step(1.0 / 60);
  std::vector<zb::Component*> live;
  world.ForEachLive([&](zb::Component& c) { live.push_back(&c); });
  for (zb::Component* c : live) {
    if (auto* animator = dynamic_cast<zb::SpriteAnimator*>(c)) animator->Play();
    if (auto* tiled = dynamic_cast<zb::TiledSprite*>(c)) tiled->CreateBoxCollider();
  }
  for (int i = 0; i < 3; ++i) world.Step(1.0 / 60);
  (void)zb::TemplateLibrary::ToJson(*root).dump();
  if (render) world.RemoveSystem(render.get());
  world.RemoveSystem(&physics);
  return 0;
}
