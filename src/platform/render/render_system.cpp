#include "platform/render/render_system.h"

#include <algorithm>
#include <cmath>

#include "platform/sprites.h"

namespace zb {
namespace {

struct Item {
  float z;
  uint64_t order;
  gfx::DrawCommand command;
};

// The layer an object draws on: below a UiLayer it is the screen (or the background).
gfx::Layer LayerOf(const GameObject& o) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (auto* ui = p->GetComponent<UiLayer>()) return ui->background ? gfx::Layer::Background : gfx::Layer::Ui;
  return gfx::Layer::World;
}

Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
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
      t.text = text->text;
      t.position = {pos.x, pos.y};
      t.pixel_size = text->fontSize;
      t.color = text->color;
      t.align = text->align == 1 ? gfx::TextAlign::Left
                : text->align == 2 ? gfx::TextAlign::Right
                                   : gfx::TextAlign::Center;
      t.scale = scale.x;
      t.rotation = rot;
      items.push_back({pos.z, order, t});
    } else if (auto* fx = dynamic_cast<ParticleEffect*>(&c)) {
      if (fx->particles().empty()) return;
      gfx::Particles p;
      p.layer = LayerOf(o);
      for (auto& q : fx->particles()) {
        float t = q.life > 0 ? std::min(1.0f, q.age / q.life) : 1;
        p.dots.push_back({{q.position.x, q.position.y}, q.size + (fx->endSize - q.size) * t,
                          Mix(fx->startColor, fx->endColor, t)});
      }
      items.push_back({pos.z - 0.5f, order, std::move(p)});
    } else if (auto* trail = dynamic_cast<Trail*>(&c)) {
      if (trail->points().empty()) return;
      gfx::Trail t;
      t.layer = LayerOf(o);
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
  for (auto& item : items) renderer_.Submit(std::move(item.command));
  renderer_.Flush();
}

}  // namespace zb
