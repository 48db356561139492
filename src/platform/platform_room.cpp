/*
 * Adds the platform's component types to the one global registry in a single explicit call, which
 * leaves that registry changed for the whole program.
 */
#include "platform/platform_room.h"

#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/fade_follow.h"
#include "platform/particle_effect.h"
#include "platform/sprite.h"
#include "platform/sprite_animator.h"
#include "platform/templates.h"
#include "platform/text_mesh.h"
#include "platform/trail.h"
#include "platform/ui.h"
#include "platform/ui_layer.h"

namespace zb {

// Sprite, TiledSprite and Trail resolve to the component classes in zb, not to the draw commands
// of the same names in zb::gfx. A type left out of this list is not registered by this call.
void RegisterPlatformComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<UiLayer>();
  r.Register<Sprite>();
  r.Register<ClippedSprite>();
  r.Register<TiledSprite>();
  r.Register<TextMesh>();
  r.Register<ParticleEffect>();
  r.Register<Trail>();
  r.Register<SpriteAnimator>();
  r.Register<Camera>();
  r.Register<BoxCollider>();
  r.Register<Button>();
  r.Register<ScrollArea>();
  r.Register<LayoutContainer>();
  r.Register<FadeFollow>();
}

}  // namespace zb
