#include "platform/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/sprites.h"
#include "platform/ui.h"

namespace zb {
namespace {

struct Item {
  float z;
  uint64_t order;
  gfx::DrawCommand command;
};

// World-unit bounds of the scroll-area views above an object, intersected; none when no
// scroll area holds it.
std::optional<gfx::ScreenRect> ScrollClipOf(const GameObject& o) {
  std::optional<gfx::ScreenRect> clip;
  for (const GameObject* p = o.parent(); p; p = p->parent()) {
    auto* area = p->GetComponent<ScrollArea>();
    if (!area || !area->isActiveAndEnabled()) continue;
    Vec2 lo, hi;
    area->ViewBounds(lo, hi);
    if (!clip) {
      clip = gfx::ScreenRect{lo.x, lo.y, hi.x, hi.y};
    } else {
      clip = gfx::ScreenRect{std::max(clip->x0, lo.x), std::max(clip->y0, lo.y),
                             std::min(clip->x1, hi.x), std::min(clip->y1, hi.y)};
    }
  }
  return clip;
}

// A world-unit rectangle as the screen rectangle (design units) that covers it through the
// camera; Background and Ui are in design units already.
gfx::ScreenRect ToScreen(const gfx::ScreenRect& r, gfx::Layer layer, const gfx::Camera& view) {
  if (layer != gfx::Layer::World) return r;
  gfx::ScreenRect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (Vec2 corner : {Vec2{r.x0, r.y0}, Vec2{r.x1, r.y0}, Vec2{r.x1, r.y1}, Vec2{r.x0, r.y1}}) {
    Vec2 d = gfx::WorldToDesign(view, corner);
    out = {std::min(out.x0, d.x), std::min(out.y0, d.y), std::max(out.x1, d.x),
           std::max(out.y1, d.y)};
  }
  return out;
}

// The layer an object draws on: below a UiLayer it is the screen (or the background).
gfx::Layer LayerOf(const GameObject& o) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (auto* ui = p->GetComponent<UiLayer>())
      return ui->background ? gfx::Layer::Background : gfx::Layer::Ui;
  return gfx::Layer::World;
}

Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace

void RenderSystem::Render(World& world) {
  if (!enabled_) return;
  std::vector<Item> items;
  const Camera* camera = nullptr;
  uint64_t order = 0;
  world.ForEachLive([&](Component& c) {
    ++order;
    GameObject& o = c.gameObject();
    if (auto* cam = dynamic_cast<Camera*>(&c)) {
      if (!camera) camera = cam;
      return;
    }
    Vec3 pos = o.position();
    float rot = o.worldRotationZ();
    Vec3 scale = o.lossyScale();
    if (auto* tiled = dynamic_cast<TiledSprite*>(&c)) {
      if (tiled->picture.empty()) return;
      gfx::TiledSprite t;
      t.layer = LayerOf(o);
      t.clip_rect = ScrollClipOf(o);
      t.picture = tiled->picture;
      t.width = tiled->dimensions.x * scale.x;
      t.length = tiled->dimensions.y * scale.y;
      t.tile_length = tiled->tileLength * scale.y;
      Vec3 mid = HeadingDirection(rot) * (t.length * 0.5f);
      t.position = {pos.x + mid.x, pos.y + mid.y};
      t.rotation = rot;
      t.color = tiled->color;
      items.push_back({pos.z, order, t});
    } else if (auto* sprite = dynamic_cast<Sprite*>(&c)) {
      if (sprite->picture.empty()) return;
      gfx::Sprite s;
      s.layer = LayerOf(o);
      s.clip_rect = ScrollClipOf(o);
      s.picture = sprite->picture;
      Vec2 off = Rotate({sprite->offset.x * scale.x, sprite->offset.y * scale.y}, rot);
      s.position = {pos.x + off.x, pos.y + off.y};
      s.rotation = rot;
      s.width = sprite->size.x * sprite->spriteScale.x * scale.x;
      s.height = sprite->size.y * sprite->spriteScale.y * scale.y;
      s.color = sprite->color;
      if (auto* clipped = dynamic_cast<ClippedSprite*>(sprite))
        s.clip = {0, 0, clipped->clipTopRight.x, clipped->clipTopRight.y};
      if (std::fabs(s.width) < 1e-4f || std::fabs(s.height) < 1e-4f) return;
      items.push_back({pos.z, order, s});
    } else if (auto* text = dynamic_cast<TextMesh*>(&c)) {
      if (text->text.empty()) return;
      gfx::Text t;
      t.layer = LayerOf(o);
      t.clip_rect = ScrollClipOf(o);
      t.text = text->text;
      t.position = {pos.x, pos.y};
      t.pixel_size = text->fontSize;
      t.color = text->color;
      t.align = text->align == 1   ? gfx::TextAlign::Left
                : text->align == 2 ? gfx::TextAlign::Right
                                   : gfx::TextAlign::Center;
      t.scale = scale.x;
      t.rotation = rot;
      items.push_back({pos.z, order, t});
    } else if (auto* fx = dynamic_cast<ParticleEffect*>(&c)) {
      if (fx->particles().empty()) return;
      gfx::Particles p;
      p.layer = LayerOf(o);
      p.clip_rect = ScrollClipOf(o);
      for (auto& q : fx->particles()) {
        float t = q.life > 0 ? std::min(1.0f, q.age / q.life) : 1;
        p.dots.push_back({{q.position.x, q.position.y},
                          q.size + (fx->endSize - q.size) * t,
                          Mix(fx->startColor, fx->endColor, t)});
      }
      items.push_back({pos.z - 0.5f, order, std::move(p)});
    } else if (auto* trail = dynamic_cast<Trail*>(&c)) {
      if (trail->points().empty()) return;
      gfx::Trail t;
      t.layer = LayerOf(o);
      t.clip_rect = ScrollClipOf(o);
      t.points.push_back({pos.x, pos.y});
      for (auto it = trail->points().rbegin(); it != trail->points().rend(); ++it)
        t.points.push_back({it->position.x, it->position.y});
      t.start_width = trail->startWidth;
      t.end_width = trail->endWidth;
      t.color = trail->color;
      items.push_back({pos.z + 0.1f, order, std::move(t)});
    }
  });
  // Larger z is farther: draw it first. Equal z keeps creation order.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.z != b.z) return a.z > b.z;
    return a.order < b.order;
  });
  gfx::Camera view;
  if (camera) {
    Vec3 p = camera->gameObject().position();
    view.position = {p.x, p.y};
    view.roll_degrees = camera->gameObject().worldRotationZ();
    view.zoom = camera->zoom;
  }
  renderer_.SetCamera(view);
  for (auto& item : items) {
    // Drawables below a scroll area show only inside its view.
    std::visit(
        [&](auto& c) {
          if (c.clip_rect) c.clip_rect = ToScreen(*c.clip_rect, c.layer, view);
        },
        item.command);
    renderer_.Submit(std::move(item.command));
  }
  renderer_.Flush();
}

}  // namespace zb
