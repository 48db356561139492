/*
 * Turns the drawable components of a world into renderer commands, frame by frame. Components that
 * join or leave update a flat list of entries and a list of cameras; Render picks a camera, builds
 * an item for each live entry that has something to show, sorts the items back to front, submits
 * them and flushes. An entry remembers the UI layer and scroll areas above it and looks them up
 * again when the world's hierarchy version has changed. The warm-up calls share the same build
 * step without culling, but find cameras and drawables by walking the object tree, and hand the
 * commands to Prepare instead of drawing them.
 */
#include "platform/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/camera.h"
#include "platform/particle_effect.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "platform/trail.h"
#include "platform/ui.h"
#include "platform/ui_layer.h"

namespace zb {
namespace {

// A world-unit rectangle as the screen rectangle (design units) that covers it through the
// camera; Background and Ui are in design units already.
gfx::ScreenRect ToScreen(const gfx::ScreenRect& r, gfx::Layer layer, const gfx::Camera& view) {
  if (layer != gfx::Layer::World) return r;
  // Starts inside out so that the first corner sets all four sides. All four corners are needed
  // because a rolled camera turns the rectangle; the result is the upright box around it, which
  // can cover more than the turned shape.
  gfx::ScreenRect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (Vec2 corner : {Vec2{r.x0, r.y0}, Vec2{r.x1, r.y0}, Vec2{r.x1, r.y1}, Vec2{r.x0, r.y1}}) {
    Vec2 d = gfx::WorldToDesign(view, corner);
    out = {std::min(out.x0, d.x), std::min(out.y0, d.y), std::max(out.x1, d.x),
           std::max(out.y1, d.y)};
  }
  return out;
}

// t = 0 gives a and t = 1 gives b; t is not clamped here, so the caller keeps it in range.
Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// The diagonal of a w x h rectangle (for bounds; the renderer's own test is the exact one).
float Span(float w, float h) {
  // Half of this is the radius of a circle that covers the rectangle at any rotation: 30 x 40
  // gives 50, so 25. Squaring makes the sign of a mirrored size harmless.
  return std::sqrt(w * w + h * h);
}

gfx::Layer LayerOf(const UiLayer* ui) {
  if (!ui) return gfx::Layer::World;
  return ui->background ? gfx::Layer::Background : gfx::Layer::Ui;
}

}  // namespace

// The view of one layer as the renderer culls it (gfx::CircleInView), with the camera's turn
// worked out once per frame. It only ever keeps more than the renderer would: what it drops,
// the renderer would have skipped.
struct RenderSystem::CullView {
  Vec2 position;
  float c = 1, s = 0;  // the turn into the camera's frame
  float halfW = 0, halfH = 0;

  explicit CullView(const gfx::Camera& camera) : position(camera.position) {
    // A zoom of zero or less counts as 1, which keeps the half sizes positive. A larger zoom shows
    // more of the world: 2 doubles both halves.
    float zoom = camera.zoom > 0 ? camera.zoom : 1.0f;
    // Offsets are turned by the opposite of the camera's roll, so the view becomes an upright
    // rectangle around the origin.
    float r = -camera.rollDegrees * kDegToRad;
    c = std::cos(r);
    s = std::sin(r);
    halfW = gfx::kDesignWidth * 0.5f * zoom;
    halfH = gfx::kDesignHeight * 0.5f * zoom;
  }
  // Measures how far the circle's centre lies outside the view on each axis and compares that
  // distance with the radius. With halfW 100 and a centre at lx 130, ly 0, dx is 30: a radius of
  // 20 grows to 20.52 and is dropped, a radius of 30 grows to 30.53 and is kept.
  bool Touches(Vec2 centre, float radius) const {
    Vec2 d = centre - position;
    float lx = d.x * c - d.y * s, ly = d.x * s + d.y * c;
    float dx = std::max(std::fabs(lx) - halfW, 0.0f);
    float dy = std::max(std::fabs(ly) - halfH, 0.0f);
    // A little slack for rounding: the renderer's own test is the exact one.
    float r = std::max(radius, 0.0f) * 1.001f + 0.5f;
    return dx * dx + dy * dy <= r * r;
  }
};

// Build casts statically on the strength of this kind, so the two must agree. Testing Sprite
// before ClippedSprite would lose the clip. False means the component is not drawable, and kind is
// left as it was.
bool RenderSystem::Classify(const Component& c, Kind& kind) {
  // The most derived kinds first.
  if (dynamic_cast<const TiledSprite*>(&c)) {
    kind = Kind::TiledSprite;
  } else if (dynamic_cast<const ClippedSprite*>(&c)) {
    kind = Kind::ClippedSprite;
  } else if (dynamic_cast<const Sprite*>(&c)) {
    kind = Kind::Sprite;
  } else if (dynamic_cast<const TextMesh*>(&c)) {
    kind = Kind::Text;
  } else if (dynamic_cast<const ParticleEffect*>(&c)) {
    kind = Kind::Particles;
  } else if (dynamic_cast<const Trail*>(&c)) {
    kind = Kind::Trail;
  } else {
    return false;
  }
  return true;
}

// Keeps entries_ free of gaps and index_ mapping each listed component to its slot; both must
// change together.
void RenderSystem::VisitListChanged(Component& c, bool joined) {
  if (auto* camera = dynamic_cast<Camera*>(&c)) {
    if (joined)
      cameras_.push_back(camera);
    else
      std::erase(cameras_, camera);
    return;
  }
  if (!joined) {
    auto it = index_.find(&c);
    // Components that were never listed, such as those that draw nothing, end here.
    if (it == index_.end()) return;
    std::size_t slot = it->second;
    index_.erase(it);
    // The last entry fills the hole, so removal does not shift the rest: taking slot 1 out of four
    // moves slot 3 there and corrects its index. This changes the list's order, which is harmless
    // because Render sorts what it draws.
    if (slot + 1 != entries_.size()) {
      entries_[slot] = std::move(entries_.back());
      index_[entries_[slot].component] = slot;
    }
    entries_.pop_back();
    return;
  }
  Entry entry;
  entry.component = &c;
  // A component that joins twice is kept once; a second entry would draw it twice and leave index_
  // knowing only one of them.
  if (!Classify(c, entry.kind) || index_.count(&c)) return;
  // The size before the push is the slot the new entry gets.
  index_[&c] = entries_.size();
  entries_.push_back(std::move(entry));
}

void RenderSystem::FindAncestry(Entry& entry, std::uint64_t version) {
  entry.version = version;
  const GameObject& o = entry.component->gameObject();
  entry.ui = nullptr;
  // The search starts at the object itself, and the nearest UiLayer wins.
  for (const GameObject* p = &o; p; p = p->parent())
    if (auto* ui = p->GetComponent<UiLayer>()) {
      entry.ui = ui;
      break;
    }
  // The entry is reused, so old areas must go first. This search starts at the parent: a drawable
  // on the scroll area's own object is not clipped by that area, while every area further up is
  // collected.
  entry.scrollAreas.clear();
  for (const GameObject* p = o.parent(); p; p = p->parent())
    if (auto* area = p->GetComponent<ScrollArea>()) entry.scrollAreas.push_back(area);
}

// False means there is nothing to draw or it lies out of view. A null view skips the culling test,
// and a non-null picture replaces the component's own.
bool RenderSystem::BuildTiledSprite(const TiledSprite& tiled, gfx::Layer layer,
                                    const CullView* view, const GameObject::WorldPose& pose,
                                    const std::string* picture, Item& item) {
  const std::string& name = picture ? *picture : tiled.picture;
  if (name.empty()) return false;
  const Vec3 pos = pose.position;
  float width = tiled.dimensions.x * pose.scale.x;
  // The circle tested next is centred on the pivot, so it needs the way to the middle plus half
  // the diagonal. For 30 x 40 that is 20 + 25 = 45, enough for the far corners at about 42.7.
  float length = tiled.dimensions.y * pose.scale.y;
  // The piece grows from the pivot: its centre is half its length away.
  if (view && !view->Touches({pos.x, pos.y}, 0.5f * std::fabs(length) + 0.5f * Span(width, length)))
    return false;
  gfx::TiledSprite t;
  t.layer = layer;
  t.picture = name;
  t.width = width;
  t.length = length;
  // Scaled like the length, so scaling the object stretches the tiles rather than adding more: 10
  // / 2 at scale 3 becomes 30 / 6, still five.
  t.tileLength = tiled.tileLength * pose.scale.y;
  Vec3 mid = HeadingDirection(pose.rotationZ) * (t.length * 0.5f);
  t.position = {pos.x + mid.x, pos.y + mid.y};
  t.rotation = pose.rotationZ;
  t.color = tiled.color;
  item.z = pos.z;
  item.command = std::move(t);
  return true;
}

bool RenderSystem::BuildSprite(const Sprite& sprite, bool clipped, gfx::Layer layer,
                               const CullView* view, const GameObject::WorldPose& pose,
                               const std::string* picture, Item& item) {
  const std::string& name = picture ? *picture : sprite.picture;
  if (name.empty()) return false;
  const Vec3 pos = pose.position;
  const Vec3 scale = pose.scale;
  float width = sprite.size.x * sprite.spriteScale.x * scale.x;
  float height = sprite.size.y * sprite.spriteScale.y * scale.y;
  // A sprite squeezed to almost nothing is skipped; the absolute value lets negative, mirrored
  // sizes through.
  if (std::fabs(width) < 1e-4f || std::fabs(height) < 1e-4f) return false;
  Vec2 offset{sprite.offset.x * scale.x, sprite.offset.y * scale.y};
  // Culling needs only the offset's length, which rotation does not change, so the turn itself is
  // left until the sprite is known to be kept.
  bool offCentre = offset.x != 0 || offset.y != 0;
  if (view && !view->Touches({pos.x, pos.y},
                             (offCentre ? offset.Length() : 0.0f) + 0.5f * Span(width, height)))
    return false;
  gfx::Sprite s;
  s.layer = layer;
  s.picture = name;
  Vec2 off = offCentre ? Rotate(offset, pose.rotationZ) : Vec2{};
  s.position = {pos.x + off.x, pos.y + off.y};
  s.rotation = pose.rotationZ;
  s.width = width;
  s.height = height;
  s.color = sprite.color;
  if (clipped) {
    // The cast holds because clipped is set only for Kind::ClippedSprite.
    auto& clippedSprite = static_cast<const ClippedSprite&>(sprite);
    s.clip = {0, 0, clippedSprite.clipTopRight.x, clippedSprite.clipTopRight.y};
  }
  item.z = pos.z;
  item.command = std::move(s);
  return true;
}

// Takes no view, so text is passed on wherever it stands and culling is left to the renderer.
bool RenderSystem::BuildText(const TextMesh& text, gfx::Layer layer,
                             const GameObject::WorldPose& pose, Item& item) {
  if (text.text.empty()) return false;
  gfx::Text t;
  t.layer = layer;
  t.text = text.text;
  t.position = {pose.position.x, pose.position.y};
  t.pixelSize = text.fontSize;
  t.color = text.color;
  // 1 is left and 2 is right; any other value is centred.
  t.align = text.align == 1   ? gfx::TextAlign::Left
            : text.align == 2 ? gfx::TextAlign::Right
                              : gfx::TextAlign::Center;
  // Only the x scale counts, so text does not stretch unevenly.
  t.scale = pose.scale.x;
  t.rotation = pose.rotationZ;
  item.z = pose.position.z;
  item.command = std::move(t);
  return true;
}

bool RenderSystem::BuildParticles(const ParticleEffect& fx, gfx::Layer layer,
                                  const GameObject::WorldPose& pose, Item& item) {
  if (fx.particles().empty()) return false;
  gfx::Particles p;
  p.layer = layer;
  p.dots.reserve(fx.particles().size());
  for (auto& q : fx.particles()) {
    // Runs from 0 at birth to 1 at the end of life; a life of zero or less counts as ended. At age
    // 1 of 2, a dot of size 4 with endSize 0 is drawn at size 2.
    float t = q.life > 0 ? std::min(1.0f, q.age / q.life) : 1;
    p.dots.push_back({{q.position.x, q.position.y},
                      q.size + (fx.endSize - q.size) * t,
                      Mix(fx.startColor, fx.endColor, t)});
  }
  // Half a unit nearer, so particles are drawn over things at their object's own depth.
  item.z = pose.position.z - 0.5f;
  item.command = std::move(p);
  return true;
}

bool RenderSystem::BuildTrail(const Trail& trail, gfx::Layer layer,
                              const GameObject::WorldPose& pose, Item& item) {
  if (trail.points().empty()) return false;
  gfx::Trail t;
  t.layer = layer;
  // A plain loop over the path: at a high frame rate it holds hundreds of points.
  const std::size_t count = trail.points().size();
  const Trail::Point* oldest = trail.points().data();
  // One more than the path holds, because the object's present position comes first. The stored
  // points follow from last to first: for p0, p1, p2 the result is position, p2, p1, p0.
  t.points.assign(count + 1, Vec2{});
  Vec2* out = t.points.data();
  out[0] = {pose.position.x, pose.position.y};
  for (std::size_t i = 0; i < count; ++i) {
    const Vec3& p = oldest[count - 1 - i].position;
    out[i + 1] = {p.x, p.y};
  }
  t.startWidth = trail.startWidth;
  t.endWidth = trail.endWidth;
  t.color = trail.color;
  // Slightly farther, so the trail is drawn before, and so beneath, things at its object's own
  // depth.
  item.z = pose.position.z + 0.1f;
  item.command = std::move(t);
  return true;
}

bool RenderSystem::Build(const Entry& entry, const GameObject::WorldPose& pose,
                         const CullView* views, Item& item, const std::string* picture) {
  const Component& c = *entry.component;
  gfx::Layer layer = LayerOf(entry.ui);
  // The layer's value is the index, so the caller's array must follow the order of gfx::Layer.
  // Null views mean no culling, as the warm-up calls want.
  const CullView* view = views ? &views[static_cast<int>(layer)] : nullptr;
  item.order = c.creationOrder();
  switch (entry.kind) {
    case Kind::TiledSprite:
      return BuildTiledSprite(static_cast<const TiledSprite&>(c), layer, view, pose, picture, item);
    case Kind::Sprite:
    case Kind::ClippedSprite:
      return BuildSprite(static_cast<const Sprite&>(c), entry.kind == Kind::ClippedSprite, layer,
                         view, pose, picture, item);
    case Kind::Text:
      return BuildText(static_cast<const TextMesh&>(c), layer, pose, item);
    case Kind::Particles:
      return BuildParticles(static_cast<const ParticleEffect&>(c), layer, pose, item);
    case Kind::Trail:
      return BuildTrail(static_cast<const Trail&>(c), layer, pose, item);
  }
  return false;
}

// What the renderer's camera is for a camera component in this pass (no camera: the
// default view).
static gfx::Camera ViewOf(const Camera* camera, std::uint64_t pass) {
  gfx::Camera view;
  if (camera) {
    const auto& pose = camera->gameObject().PoseInPass(pass);
    view.position = {pose.position.x, pose.position.y};
    view.rollDegrees = pose.rotationZ;
    view.zoom = camera->zoom;
  }
  return view;
}

void RenderSystem::Render(World& world) {
  if (!enabled_) return;
  const std::uint64_t pass = world.NewPass();
  const std::uint64_t version = world.hierarchyVersion();

  // The first camera in creation order.
  const Camera* camera = nullptr;
  for (const Camera* cam : cameras_)
    if (cam->isLive() && (!camera || cam->creationOrder() < camera->creationOrder())) camera = cam;
  const gfx::Camera view = ViewOf(camera, pass);
  // One per layer, in gfx::Layer order: Background, World, Ui.
  const CullView views[] = {CullView(gfx::Camera{}), CullView(view), CullView(gfx::Camera{})};

  // The items of earlier frames are built over, not made afresh: this frame's are the first
  // `count`, and a drawable that draws nothing leaves its slot to the next.
  std::size_t count = 0;
  for (Entry& entry : entries_) {
    if (!entry.component->isLive()) continue;
    if (entry.version != version) FindAncestry(entry, version);
    // The list grows only when every slot is in use, and the reference is taken after that because
    // growing may move the items.
    if (count == items_.size()) items_.emplace_back();
    Item& item = items_[count];
    if (!Build(entry, entry.component->gameObject().PoseInPass(pass), views, item)) continue;
    ++count;
    // Drawables below a scroll area show only inside its view (world units here).
    std::optional<gfx::ScreenRect> clip;
    // Nested areas narrow the clip to their overlap: 0 to 10 and 6 to 20 leave 6 to 10. Disabled
    // areas do not clip.
    for (const ScrollArea* area : entry.scrollAreas) {
      if (!area->isActiveAndEnabled()) continue;
      Vec2 lo, hi;
      area->ViewBounds(lo, hi);
      if (!clip) {
        clip = gfx::ScreenRect{lo.x, lo.y, hi.x, hi.y};
      } else {
        clip = gfx::ScreenRect{std::max(clip->x0, lo.x), std::max(clip->y0, lo.y),
                               std::min(clip->x1, hi.x), std::min(clip->y1, hi.y)};
      }
    }
    if (clip)
      std::visit([&](auto& command) { command.clipRect = ToScreen(*clip, command.layer, view); },
                 item.command);
  }

  // Larger z is farther: draw it first. Equal z keeps creation order (unique per component).
  sorted_.resize(count);
  // Indices are sorted instead of items, so the large commands stay where they are.
  for (std::uint32_t i = 0; i < sorted_.size(); ++i) sorted_[i] = i;
  std::sort(sorted_.begin(), sorted_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Item& x = items_[a];
    const Item& y = items_[b];
    if (x.z != y.z) return x.z > y.z;
    return x.order < y.order;
  });
  renderer_.SetCamera(view);
  // Submitting empties the command but keeps the slot; Build assigns a new command before the slot
  // is used again, so no clip from an earlier frame survives.
  for (std::uint32_t i : sorted_) renderer_.Submit(std::move(items_[i].command));
  renderer_.Flush();
}

// Walks the tree depth first, parents before children, and takes the first camera it meets,
// whether live or not. Render instead takes the live camera created first. Roots and children are
// pushed in reverse so that they are popped in their own order.
gfx::Camera RenderSystem::SceneCamera(World& world, std::uint64_t pass) {
  const Camera* camera = nullptr;
  std::vector<const GameObject*> stack;
  for (auto it = world.roots().rbegin(); it != world.roots().rend(); ++it)
    stack.push_back(it->get());
  while (!stack.empty() && !camera) {
    const GameObject* o = stack.back();
    stack.pop_back();
    if (!o->destroyPending())
      if (auto* cam = o->GetComponent<Camera>()) camera = cam;
    for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->GetChild(i));
  }
  return ViewOf(camera, pass);
}

void RenderSystem::WarmUpPicture(World& world, const Component& drawable,
                                 const std::string& picture) {
  if (!enabled_) return;  // nothing is drawn: nothing to make ready for
  Entry entry;
  entry.component = const_cast<Component*>(&drawable);  // read only
  // Kinds that show no picture have nothing to swap.
  if (!Classify(drawable, entry.kind) || entry.kind == Kind::Text ||
      entry.kind == Kind::Particles || entry.kind == Kind::Trail)
    return;
  const std::uint64_t pass = world.NewPass();
  // Build reads the layer from the entry's ancestry, so this must come first.
  FindAncestry(entry, world.hierarchyVersion());
  renderer_.SetCamera(SceneCamera(world, pass));
  // Built as it stands, but showing the other picture.
  Item item;
  if (Build(entry, drawable.gameObject().PoseInPass(pass), nullptr, item, &picture))
    renderer_.Prepare(item.command);
}

void RenderSystem::WarmUp(World& world, bool behindCover) {
  if (!enabled_) return;  // nothing is drawn: nothing to make ready for
  const std::uint64_t pass = world.NewPass();
  const std::uint64_t version = world.hierarchyVersion();
  std::vector<const GameObject*> stack;
  for (auto it = world.roots().rbegin(); it != world.roots().rend(); ++it)
    stack.push_back(it->get());
  std::vector<Entry> found;
  while (!stack.empty()) {
    const GameObject* o = stack.back();
    stack.pop_back();
    // Skips the whole subtree, since the children are pushed further down. Objects that are not
    // live are still visited, so what appears later is made ready too.
    if (o->destroyPending()) continue;
    for (auto& component : o->components()) {
      Entry entry;
      entry.component = component.get();
      if (Classify(*component, entry.kind)) found.push_back(std::move(entry));
    }
    for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->GetChild(i));
  }
  renderer_.SetCamera(SceneCamera(world, pass));
  Item item;
  // One item serves for all, as each command is prepared before the next is built. Scroll area
  // clips are not applied here.
  for (Entry& entry : found) {
    FindAncestry(entry, version);
    if (Build(entry, entry.component->gameObject().PoseInPass(pass), nullptr, item))
      renderer_.Prepare(item.command, behindCover);
  }
}

}  // namespace zb
