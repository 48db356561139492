#pragma once
// The UI toolkit: buttons bound to handlers by name, a vertical scroll area and a layout
// container that stacks fixed-size items. They work in design units: under a UiLayer the
// world coordinates are design units (origin at the screen centre, x right, y up), and the
// pointer is read in the same units. Outside a UiLayer an object's world coordinates are
// read as design units too, which holds for a camera at the origin, unrolled, at zoom 1.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/ref.h"

namespace zb {

class GameObject;
class TextMesh;
class World;

// A rectangle that fires a named handler when the primary pointer is pressed and then
// released inside it. Only the frontmost button under the pointer takes a press: the one
// with the smallest world z, then the one created last. A button with an empty handler
// still takes presses (a pop-up's background blocks what lies below it); so does one that
// is not interactable, which never fires. A press that turns into a drag of a ScrollArea
// above the button in the tree does not fire it; neither does a release outside.
class Button : public Component {
  ZB_COMPONENT(Button)
 public:
  Vec2 size{200, 100};     // local units, centred on the object plus offset; scaled and rotated
  Vec2 offset{};           // centre relative to the pivot, local units
  Ref<GameObject> target;  // whose component handles the click; empty: this object
  std::string handler;     // method name (Component::RegisterMethod) on the target
  bool interactable = true;

  // Times this button fired (handler found or not).
  int pressCount() const { return pressCount_; }
  // A press on it is held and has not been cancelled.
  bool armed() const { return armed_; }
  // Forgets the current press: the release will not fire (a scroll area calls it when the
  // press turns into a drag).
  void Cancel() { armed_ = false; }
  // Fires as a tap released on it would, when it is interactable (the menu's Enter key).
  void Click() {
    if (interactable) Fire();
  }

  // True when a point (design units) lies inside the button and inside the view of every
  // scroll area above it in the tree (a card scrolled out of sight takes no press).
  bool Contains(Vec2 point) const;
  // The frontmost live button containing the point, or null. O(live components).
  static Button* FrontmostAt(const World& world, Vec2 point);

  void Update() override;
  void OnDisable() override { armed_ = false; }
  void Fields(FieldVisitor& v) override;

 private:
  void Fire();
  bool DraggedByScrollArea() const;

  int pressCount_ = 0;
  bool armed_ = false;
  bool warnedMissing_ = false;
  int64_t resolvedFrame_ = -1;  // the press of this frame has been shared out already
};

// A button of `size` added to `o`, calling `handler` on `target` (empty: `o` itself). For
// scenes built in code.
Button* AddButton(GameObject* o, Vec2 size, GameObject* target, const char* handler);

// A vertical scroll view of `viewSize` centred on its object. Dragging the primary pointer
// inside the view moves `content` (its local y); the wheel does too; after a drag the
// content glides on and slows down (inertia).
//
// Range: restY is the content's local y when the area first saw it (its Start, or the
// first frame the content was set). While the player scrolls, the content's local y stays
// within [restY, restY + max(0, contentLength - viewSize.y)]: restY shows the top of the
// content, larger y scrolls further down. Code may set the content's position directly
// (the menu does); that is not clamped until the player next scrolls.
//
// A press in the view starts tracking unless the frontmost button under it lies outside
// this area (a pop-up above it). Past `dragThreshold` the press becomes a drag, and the
// buttons inside the area are cancelled. The children of the area are drawn clipped to
// its view (RenderSystem). contentLength and viewSize are in the content's parent's units.
class ScrollArea : public Component {
  ZB_COMPONENT(ScrollArea)
 public:
  Vec2 viewSize{720, 1280};
  float contentLength = 0;
  Ref<GameObject> content;
  float dragThreshold = 12;  // design units of pointer travel before a press is a drag
  float inertiaDecay = 4;    // per second: the glide speed falls as exp(-decay * t)
  float wheelStep = 120;     // content units per wheel notch

  // The content's local y at rest (top) and the farthest it scrolls.
  float restY() const { return restY_; }
  float maxY() const;
  // The glide speed in content units per second (0 when at rest or held).
  float velocity() const { return velocity_; }
  // The current (or last) press has turned into a drag: buttons inside must not fire.
  bool PressBecameDrag() const;
  bool dragging() const { return dragging_; }
  // True when a point (design units) lies inside the view.
  bool Contains(Vec2 point) const;
  // The view as an axis-aligned rectangle in world units: bottom-left, top-right.
  void ViewBounds(Vec2& bottomLeft, Vec2& topRight) const;

  void Start() override;
  void Update() override;
  void OnDisable() override;
  void Fields(FieldVisitor& v) override;

 private:
  bool CaptureRest();
  // Moves the content by dy (content units), clamped; returns the distance moved.
  float ScrollBy(float dy);
  float ToContentUnits(float worldDy) const;
  void CancelButtonsBelow(GameObject& o);
  void RecordSample();
  float ReleaseVelocity() const;

  struct Sample {
    double time;  // game time, seconds
    float y;      // the content's local y
  };
  std::vector<Sample> samples_;  // the drag's recent positions, oldest first

  bool restKnown_ = false;
  float restY_ = 0;
  bool tracking_ = false;
  bool dragging_ = false;
  Vec2 pressPoint_{};
  Vec2 lastPoint_{};
  float velocity_ = 0;
};

// Stacks fixed-size items top to bottom: item i sits at local (0, -i * (itemSize.y +
// spacing), 0) of the container, so the first item's centre is the container's origin.
class LayoutContainer : public Component {
  ZB_COMPONENT(LayoutContainer)
 public:
  Vec2 itemSize{720, 400};  // local units
  float spacing = 0;

  // Makes the item a child of this container at position `index` of the stack (clamped
  // to [0, itemCount()]; an item already here moves), then lays every item out again.
  // The item keeps nothing of its old placement: its local position is laid out and its
  // rotation reset; its local scale stays. Null does nothing.
  void Append(GameObject* item, int index);
  void Append(GameObject* item) { Append(item, itemCount()); }
  // Items still alive and still children of this container.
  int itemCount() const;
  // The index-th item, or null.
  GameObject* item(int index) const;
  // Lays the items out again (after items were destroyed or moved away).
  void Relayout();
  // From the top of the first item to the bottom of the last, local units (0 when empty).
  float length() const;

  void Fields(FieldVisitor& v) override;

 private:
  void Prune();
  std::vector<Ref<GameObject>> items_;
};

// Words that name keys, with their form for a touch screen: the object's text shows `touch`
// while the player's last press was a finger (Input::lastPressWasTouch), `keys` otherwise
// (the desktop's words; also before any press). Needs a TextMesh on the same object.
class TouchWords : public Component {
  ZB_COMPONENT(TouchWords)
 public:
  std::string keys;
  std::string touch;

  void Start() override { Show(); }
  void Update() override { Show(); }

 private:
  void Show();
  int shownTouch_ = -1;  // the form on show: 1 touch, 0 keys, -1 none yet
};

// Gives the text its touch-screen form `touch`; its present text is the keys' form.
TouchWords* SayOnTouch(TextMesh* text, std::string touch);

}  // namespace zb
