/*
 * Turns pointer input into button clicks and scrolling, and stacks items in columns. On a press,
 * the first button to update picks the frontmost one for all, while a scroll area runs the same
 * search to decide whether the press is its own. They meet again at the drag: the area cancels the
 * buttons below it, and a button asks the areas above it before firing, so the result does not
 * depend on which updates first.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/text_mesh.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr float kStopSpeed = 8;         // content units per second: slower than this the glide ends
constexpr double kReleaseWindow = 0.1;  // seconds of drag that set the glide speed

// An object counts as within itself, so a button on the scroll area's own object qualifies.
bool IsWithin(const GameObject& o, const GameObject& ancestor) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

// True when a world point lies in the rectangle of `size` centred at `centre` (local units
// of `o`), through the object's rotation and scale.
bool InsideLocalRect(const GameObject& o, Vec2 point, Vec2 centre, Vec2 size) {
  // The point borrows the object's own z, as the pointer has none, before position, rotation and
  // scale are undone.
  Vec3 local = o.InverseTransformPoint({point.x, point.y, o.position().z});
  // Edges count as inside and a negative size acts as its absolute value: width 200 reaches from
  // -100 to 100 about the centre.
  return std::fabs(local.x - centre.x) <= std::fabs(size.x) * 0.5f &&
         std::fabs(local.y - centre.y) <= std::fabs(size.y) * 0.5f;
}

}  // namespace

// ---------------------------------------------------------------- Button

void Button::Fields(FieldVisitor& v) {
  v.Field("size", size);
  v.Field("offset", offset);
  v.Field("target", target);
  v.Field("handler", handler);
  v.Field("interactable", interactable);
}

bool Button::Contains(Vec2 point) const {
  const GameObject& o = gameObject();
  if (!InsideLocalRect(o, point, offset, size)) return false;
  for (const GameObject* p = o.parent(); p; p = p->parent())
    if (auto* area = p->GetComponent<ScrollArea>(); area && area->isActiveAndEnabled())
      if (!area->Contains(point)) return false;
  return true;
}

Button* Button::FrontmostAt(const World& world, Vec2 point) {
  Button* best = nullptr;
  float bestZ = 0;
  // Live components come in creation order, so on equal z the later one wins.
  world.ForEachLive([&](Component& c) {
    auto* b = dynamic_cast<Button*>(&c);
    if (!b || !b->Contains(point)) return;
    float z = b->gameObject().position().z;
    if (!best || z <= bestZ) {
      best = b;
      bestZ = z;
    }
  });
  return best;
}

// Needed when this button updates before the area in the frame of the release: the area has not
// cancelled it yet, but PressBecameDrag already measures the current pointer.
bool Button::DraggedByScrollArea() const {
  for (const GameObject* p = gameObject().parent(); p; p = p->parent())
    if (auto* area = p->GetComponent<ScrollArea>(); area && area->PressBecameDrag()) return true;
  return false;
}

void Button::Update() {
  const Input& in = input();
  Vec2 at = in.pointerPosition();
  int64_t frame = world().time().frameCount;
  if (in.GetMouseButtonDown(0) && resolvedFrame_ != frame) {
    // The first button to see a press shares it out: every live button forgets its old
    // press and only the frontmost one under the pointer arms.
    Button* front = FrontmostAt(world(), at);
    // Stamping every button keeps those updating later in this frame from sharing the press out
    // again and disarming the winner.
    world().ForEachLive([&](Component& c) {
      if (auto* b = dynamic_cast<Button*>(&c)) {
        b->resolvedFrame_ = frame;
        b->armed_ = false;
      }
    });
    // A front button that is not interactable still wins the search, so nothing behind it arms.
    if (front) front->armed_ = front->interactable;
  }
  if (in.GetMouseButtonUp(0) && armed_) {
    armed_ = false;
    // Checked again because the button may have been switched off, or moved, while the press was
    // held.
    if (interactable && Contains(at) && !DraggedByScrollArea()) Fire();
  }
}

void Button::Fire() {
  ++pressCount_;
  if (handler.empty()) return;
  GameObject* to = target ? target.get() : &gameObject();
  // Copy the list: a handler may add components to its object.
  std::vector<Component*> components;
  for (auto& c : to->components()) components.push_back(c.get());
  // The first component that accepts the name takes the click; nothing of this button is read
  // after that.
  for (Component* c : components)
    if (c->CallMethod(handler)) return;
  if (!warnedMissing_) {
    warnedMissing_ = true;
    LogWarning("button \"" + gameObject().name() + "\": no component of \"" + to->name() +
               "\" has a method named \"" + handler + "\"");
  }
}

Button* AddButton(GameObject* o, Vec2 size, GameObject* target, const char* handler) {
  auto* b = o->AddComponent<Button>();
  b->size = size;
  b->target = target;
  b->handler = handler;
  return b;
}

// ---------------------------------------------------------------- ScrollArea

void ScrollArea::Fields(FieldVisitor& v) {
  v.Field("viewSize", viewSize);
  v.Field("contentLength", contentLength);
  v.Field("content", content);
  v.Field("dragThreshold", dragThreshold);
  v.Field("inertiaDecay", inertiaDecay);
  v.Field("wheelStep", wheelStep);
}

void ScrollArea::Start() {
  CaptureRest();
}

// Latches the rest height once, at the first call that finds content; Update calls it again
// because content may be set after Start. Content swapped in later is still measured from the
// first height.
bool ScrollArea::CaptureRest() {
  GameObject* c = content.get();
  if (!c) return false;
  if (!restKnown_) {
    restKnown_ = true;
    restY_ = c->localPosition().y;
  }
  return true;
}

// With rest 100, view height 1280 and length 2000 this gives 820; content shorter than the view
// gives 100, so it cannot scroll.
float ScrollArea::maxY() const {
  return restY_ + std::max(0.0f, contentLength - viewSize.y);
}

bool ScrollArea::Contains(Vec2 point) const {
  return InsideLocalRect(gameObject(), point, {}, viewSize);
}

// All four corners are transformed because a rotated view has a larger box: 100 by 100 turned 45
// degrees spans about 141 each way.
void ScrollArea::ViewBounds(Vec2& bottomLeft, Vec2& topRight) const {
  const GameObject& o = gameObject();
  float hx = viewSize.x * 0.5f, hy = viewSize.y * 0.5f;
  bottomLeft = {INFINITY, INFINITY};
  topRight = {-INFINITY, -INFINITY};
  for (Vec2 corner : {Vec2{-hx, -hy}, Vec2{hx, -hy}, Vec2{hx, hy}, Vec2{-hx, hy}}) {
    Vec3 w = o.TransformPoint({corner.x, corner.y, 0});
    bottomLeft = {std::min(bottomLeft.x, w.x), std::min(bottomLeft.y, w.y)};
    topRight = {std::max(topRight.x, w.x), std::max(topRight.y, w.y)};
  }
}

// dragging_ stays set after the release until the next press, so a button that updates after the
// area still learns of the drag.
bool ScrollArea::PressBecameDrag() const {
  if (dragging_) return true;
  return tracking_ && std::fabs(input().pointerPosition().y - pressPoint_.y) > dragThreshold;
}

// A pointer step of 30 under a parent scaled 0.5 is 60 content units. A zero scale gives no
// movement instead of a division by zero.
float ScrollArea::ToContentUnits(float worldDy) const {
  const GameObject* parent = content ? content->parent() : nullptr;
  float s = parent ? parent->lossyScale().y : 1.0f;
  return s != 0 ? worldDy / s : 0.0f;
}

// The result is shorter than dy at an end: at 810 with a maximum of 820, asking for 30 moves 10.
// std::clamp needs ordered bounds, which maxY() ensures.
float ScrollArea::ScrollBy(float dy) {
  GameObject* c = content.get();
  if (!c) return 0;
  Vec3 p = c->localPosition();
  float y = std::clamp(p.y + dy, restY_, maxY());
  float moved = y - p.y;
  c->SetLocalPosition({p.x, y, p.z});
  return moved;
}

void ScrollArea::CancelButtonsBelow(GameObject& o) {
  for (auto& c : o.components())
    if (auto* b = dynamic_cast<Button*>(c.get())) b->Cancel();
  for (int i = 0; i < o.childCount(); ++i) CancelButtonsBelow(*o.GetChild(i));
}

// Content must be set here; Update reaches this only after CaptureRest has succeeded.
void ScrollArea::RecordSample() {
  samples_.push_back({time(), content->localPosition().y});
  // Keep just what the release needs: the samples of the last window, plus one older.
  while (samples_.size() > 2 && samples_[1].time < time() - kReleaseWindow)
    samples_.erase(samples_.begin());
}

float ScrollArea::ReleaseVelocity() const {
  // The speed over the last tenth of a second: a flick glides, a finger that rested before
  // lifting does not, and one still frame at the release costs little.
  if (samples_.size() < 2) return 0;
  const Sample& last = samples_.back();
  const Sample* from = &samples_.front();
  // The small slack keeps a sample that rounding pushed just past the window's edge.
  for (const Sample& s : samples_)
    if (s.time >= last.time - kReleaseWindow - 1e-6) {
      from = &s;
      break;
    }
  // Moving from 100 to 160 in 0.1 seconds gives 600 units per second. The span is zero when only
  // the last sample falls in the window.
  double span = last.time - from->time;
  return span > 0 ? static_cast<float>((last.y - from->y) / span) : 0.0f;
}

void ScrollArea::OnDisable() {
  tracking_ = dragging_ = false;
  velocity_ = 0;
}

void ScrollArea::Update() {
  if (!CaptureRest()) {
    tracking_ = false;
    return;
  }
  const Input& in = input();
  Vec2 at = in.pointerPosition();
  float dt = deltaTime();

  if (in.GetMouseButtonDown(0)) {
    dragging_ = false;  // a new press starts fresh, wherever it lands
    tracking_ = false;
    if (Contains(at)) {
      Button* front = Button::FrontmostAt(world(), at);
      if (!front || IsWithin(front->gameObject(), gameObject())) {
        tracking_ = true;
        pressPoint_ = lastPoint_ = at;
        velocity_ = 0;  // a touch stops the glide
        samples_.clear();
        RecordSample();
      }
    }
  }

  if (tracking_) {
    float step = at.y - lastPoint_.y;
    if (!dragging_ && std::fabs(at.y - pressPoint_.y) > dragThreshold) {
      dragging_ = true;
      CancelButtonsBelow(gameObject());
      // With threshold 12 and a press at 300, a pointer at 310 moves nothing; at 318 the step is
      // 18, not 8.
      step = at.y - pressPoint_.y;  // the content catches up with the finger
    }
    if (dragging_) {
      ScrollBy(ToContentUnits(step));
      RecordSample();
    }
    lastPoint_ = at;
    // Handled after the move, so the last frame's travel counts in the glide speed.
    if (!in.GetMouseButton(0)) {
      tracking_ = false;
      velocity_ = dragging_ ? ReleaseVelocity() : 0;
      samples_.clear();
    }
  } else if (velocity_ != 0) {
    float want = velocity_ * dt;
    float moved = ScrollBy(want);
    // A move shorter than asked means the clamp cut it; the 0.999 allows for float rounding.
    if (std::fabs(moved) < std::fabs(want) * 0.999f) {
      velocity_ = 0;  // reached an end
    } else {
      // The exponential makes the slowdown independent of frame rate: at decay 4, about 37% of the
      // speed is left after 0.25 seconds.
      velocity_ *= std::exp(-inertiaDecay * dt);
      if (std::fabs(velocity_) < kStopSpeed) velocity_ = 0;
    }
  }

  float wheel = in.wheel();
  if (wheel != 0 && !tracking_ && Contains(at)) {
    // The wheel turned away from the player shows what lies above.
    ScrollBy(-wheel * wheelStep);
    velocity_ = 0;
  }
}

// ---------------------------------------------------------------- LayoutContainer

void LayoutContainer::Fields(FieldVisitor& v) {
  v.Field("itemSize", itemSize);
  v.Field("spacing", spacing);
}

void LayoutContainer::Prune() {
  std::erase_if(items_,
                [&](const Ref<GameObject>& r) { return !r || r->parent() != &gameObject(); });
}

int LayoutContainer::itemCount() const {
  int n = 0;
  for (auto& r : items_)
    if (r && r->parent() == &gameObject()) ++n;
  return n;
}

// Skips dead and departed items without removing them, so indices agree with itemCount(); a
// negative index gives null.
GameObject* LayoutContainer::item(int index) const {
  for (auto& r : items_) {
    if (!r || r->parent() != &gameObject()) continue;
    if (index-- == 0) return r.get();
  }
  return nullptr;
}

void LayoutContainer::Append(GameObject* newItem, int index) {
  if (!newItem) return;
  if (newItem == &gameObject() || IsWithin(gameObject(), *newItem)) {
    LogWarning("layout \"" + gameObject().name() + "\": cannot hold \"" + newItem->name() +
               "\", which contains it");
    return;
  }
  Prune();
  // Removed before the index is clamped, so the index refers to the stack without the item: moving
  // the first of three to 2 puts it last.
  std::erase_if(items_, [&](const Ref<GameObject>& r) { return r.get() == newItem; });
  // Must come before Relayout, whose Prune drops whatever is not a child of this container.
  newItem->SetParent(&gameObject(), false);
  int at = std::clamp(index, 0, static_cast<int>(items_.size()));
  items_.insert(items_.begin() + at, Ref<GameObject>(newItem));
  Relayout();
}

void LayoutContainer::Relayout() {
  Prune();
  // Height 400 and spacing 20 put the items at 0, -420 and -840.
  float step = itemSize.y + spacing;
  for (size_t i = 0; i < items_.size(); ++i) {
    GameObject* o = items_[i].get();
    o->SetLocalPosition({0, -static_cast<float>(i) * step, 0});
    o->SetLocalEulerAngles({});
  }
}

float LayoutContainer::length() const {
  int n = itemCount();
  return n > 0 ? n * itemSize.y + (n - 1) * spacing : 0;
}

void TouchWords::Show() {
  const int touchNow = input().lastPressWasTouch() ? 1 : 0;
  if (touchNow == shownTouch_) return;  // set only on a change: a screen at rest draws nothing
  shownTouch_ = touchNow;
  if (auto* text = gameObject().GetComponent<TextMesh>()) text->SetText(touchNow ? touch : keys);
}

TouchWords* SayOnTouch(TextMesh* text, std::string touch) {
  if (!text) return nullptr;
  auto* words = text->gameObject().AddComponent<TouchWords>();
  // The text must already hold its key wording at this call, since it is copied here once.
  words->keys = text->text;
  words->touch = std::move(touch);
  return words;
}

}  // namespace zb
