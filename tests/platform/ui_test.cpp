// Buttons, the scroll area and the layout container driven by pointer input through whole
// frames, as the menu uses them: taps, drags, the wheel, pop-ups above buttons, cards
// appended to a list.
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/log.h"
#include "platform/platform_room.h"
#include "platform/templates.h"
#include "platform/ui_layer.h"
#include "platform/world.h"

namespace zb {
namespace {

// The frame length of every step here. Speeds follow from it: 40 units a frame are 2400 a second.
constexpr double kFrame = 1.0 / 60.0;

// Applies the next frame's pointer actions when the frame samples its input.
class PointerScript : public InputSource {
 public:
  // Holds the actions of one frame. Sample clears it after use, so a press is not repeated in the
  // idle frames that follow.
  std::function<void(Input&)> next;
  void Sample(int64_t, double, Input& input) override {
    if (next) next(input);
    next = nullptr;
  }
};

// Counts the calls of its named handlers.
class Clicks : public Component {
  ZB_COMPONENT(Clicks)
 public:
  std::vector<std::string> calls;
  // Buttons find a handler by its name, so the names registered here must match the strings given
  // to MakeButton. The lambda copies the pointer to a string literal, which outlives the loop.
  void Awake() override {
    for (const char* name : {"LevelClick", "ButtonShopCharShow"})
      RegisterMethod(name, [this, name] { calls.push_back(name); });
  }
};

// Drives a world by whole frames: a helper hands its pointer actions to pointer_, then steps the
// world once, so by the time it returns the components have already reacted.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.SetInputSource(&pointer_);
    ui_ = world_.CreateObject("Canvas");
    ui_->AddComponent<UiLayer>();
  }

  void Down(Vec2 at) {
    Run([=](Input& in) { in.PointerDown(at); });
  }
  void Move(Vec2 at) {
    Run([=](Input& in) { in.PointerMove(at); });
  }
  void Up(Vec2 at) {
    Run([=](Input& in) { in.PointerUp(at); });
  }
  // Moves the pointer first, because where it stands decides whether the wheel counts as inside
  // the view.
  void Wheel(Vec2 at, float amount) {
    Run([=](Input& in) {
      in.PointerMove(at);
      in.AddWheel(amount);
    });
  }
  void Idle(int frames = 1) {
    for (int i = 0; i < frames; ++i) world_.Step(kFrame);
  }
  void Run(std::function<void(Input&)> actions) {
    pointer_.next = std::move(actions);
    world_.Step(kFrame);
  }
  // Presses at `from`, moves in `steps` frames to `to`, releases there.
  void Drag(Vec2 from, Vec2 to, int steps = 6) {
    // Takes steps + 2 frames. With steps 0 the loop is skipped, so nothing is divided by zero and
    // what remains is a tap: a press in one frame, a release in the next. The release repeats the
    // last position, so the final frame adds no travel.
    Down(from);
    for (int i = 1; i <= steps; ++i) Move(from + (to - from) * (static_cast<float>(i) / steps));
    Up(to);
  }

  // An empty handler is allowed: presses are still counted. Without a target, the handler is
  // looked up on the button's own object.
  Button* MakeButton(const char* name, Vec3 at, Vec2 size, std::string handler,
                     GameObject* parent = nullptr) {
    GameObject* o = world_.CreateObject(name, parent ? parent : ui_);
    o->SetLocalPosition(at);
    auto* b = o->AddComponent<Button>();
    b->size = size;
    b->handler = std::move(handler);
    return b;
  }

  // A 600x800 view at the centre over content 2000 long: the content scrolls 1200.
  ScrollArea* MakeScrollArea(float contentStartY = 0) {
    GameObject* area = world_.CreateObject("Scroll", ui_);
    content_ = world_.CreateObject("Content", area);
    content_->SetLocalPosition({0, contentStartY, 0});
    auto* s = area->AddComponent<ScrollArea>();
    s->viewSize = {600, 800};
    s->contentLength = 2000;
    s->content = content_;
    return s;
  }
  // y grows upwards, so a larger value means the list has been scrolled further down.
  float ContentY() const { return content_->localPosition().y; }

  World world_;
  PointerScript pointer_;
  GameObject* ui_ = nullptr;
  GameObject* content_ = nullptr;
};

// ---------------------------------------------------------------- buttons

TEST_F(UiTest, ButtonFiresItsHandlerOnceForAPressAndReleaseInside) {
  Button* b = MakeButton("Play", {0, 100, 0}, {200, 100}, "LevelClick");
  auto* clicks = b->gameObject().AddComponent<Clicks>();
  Down({50, 120});
  EXPECT_TRUE(b->armed());
  EXPECT_EQ(b->pressCount(), 0) << "a press alone does not fire";
  Move({60, 110});
  Up({60, 110});
  // Extra frames show that one release does not fire again later.
  Idle(5);
  EXPECT_EQ(b->pressCount(), 1);
  EXPECT_EQ(clicks->calls, std::vector<std::string>{"LevelClick"});
  EXPECT_FALSE(b->armed());
}

TEST_F(UiTest, OnlyAPressAndAReleaseBothInsideFire) {
  // The button is 200x100 about the origin, so x = 300 is well outside and (10, 10) inside.
  // Leaving while held does not cancel the press; what counts is where it began and where it ends.
  struct Case {
    const char* what;
    std::vector<std::pair<char, Vec2>> steps;  // 'd' down, 'm' move, 'u' up, 't' down+up
    int fired;
  } cases[] = {
      {"inside, inside", {{'d', {0, 0}}, {'u', {10, 10}}}, 1},
      {"press and release in one frame", {{'t', {0, 0}}}, 1},
      {"released outside", {{'d', {0, 0}}, {'m', {300, 0}}, {'u', {300, 0}}}, 0},
      {"out and back in", {{'d', {0, 0}}, {'m', {300, 0}}, {'m', {5, 0}}, {'u', {5, 0}}}, 1},
      {"pressed outside, released inside", {{'d', {300, 0}}, {'m', {0, 0}}, {'u', {0, 0}}}, 0},
      {"release without a press", {{'m', {0, 0}}, {'u', {0, 0}}}, 0},
      {"second press outside disarms", {{'d', {0, 0}}, {'d', {300, 0}}, {'u', {0, 0}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Button* b = MakeButton("B", {}, {200, 100}, "");
    for (auto [kind, at] : c.steps) {
      switch (kind) {
        case 'd':
          Down(at);
          break;
        case 'm':
          Move(at);
          break;
        case 'u':
          Up(at);
          break;
        case 't':
          // The copy in the capture is needed because at is a structured binding, which a lambda
          // cannot capture plainly before C++20. Both actions go into one frame, so the button
          // must notice a press that is already over.
          Run([at = at](Input& in) {
            in.PointerDown(at);
            in.PointerUp(at);
          });
          break;
      }
    }
    Idle();
    EXPECT_EQ(b->pressCount(), c.fired);
    // Removes the button and lets a frame pass, so the next case's button at the same place has no
    // rival.
    world_.Destroy(&b->gameObject());
    Idle();
  }
}

TEST_F(UiTest, ButtonRectangleTurnsAndScalesWithItsObject) {
  // 200x50 turned a quarter and doubled: 100 wide along x, 400 tall along y. The local
  // offset (20, 0) turns to world up and doubles: the centre is (100, 40).
  Button* b = MakeButton("Turned", {100, 0, 0}, {200, 50}, "");
  b->offset = {20, 0};
  b->gameObject().SetLocalEulerAngles({0, 0, 90});
  b->gameObject().SetLocalScale({2, 2, 1});
  // The rectangle spans x from 50 to 150 and y from -160 to 240, and the points lie 5 units to
  // either side of an edge: 235 is inside, 245 outside.
  struct Case {
    Vec2 point;
    bool inside;
  } cases[] = {
      {{100, 40}, true},    {{100, 235}, true}, {{100, 245}, false}, {{100, -155}, true},
      {{100, -165}, false}, {{145, 40}, true},  {{155, 40}, false},  {{300, 0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(b->Contains(c.point), c.inside) << c.point.x << "," << c.point.y;
}

TEST_F(UiTest, OnlyTheFrontmostButtonTakesAPress) {
  // Nearer (smaller z) wins whatever the creation order; on equal z the later one wins.
  Button* far = MakeButton("Far", {0, 0, 5}, {300, 300}, "");
  Button* near = MakeButton("Near", {0, 0, -5}, {300, 300}, "");
  Button* farLater = MakeButton("FarLater", {0, 0, 10}, {300, 300}, "");
  Drag({0, 0}, {0, 0}, 0);
  EXPECT_EQ(near->pressCount(), 1);
  EXPECT_EQ(far->pressCount() + farLater->pressCount(), 0);

  // Shares near's z but was created later, so it takes the tap and near's count stays at 1.
  Button* twin = MakeButton("Twin", {0, 0, -5}, {300, 300}, "");
  Drag({0, 0}, {0, 0}, 0);
  EXPECT_EQ(twin->pressCount(), 1);
  EXPECT_EQ(near->pressCount(), 1);

  // Where only the far one lies, it takes the press.
  far->size = {800, 800};
  // The other three buttons are 300 wide and end at x = 150, while far now reaches 400, so its
  // lower rank no longer matters at this point.
  Drag({380, 0}, {380, 0}, 0);
  EXPECT_EQ(far->pressCount(), 1);
}

TEST_F(UiTest, PopUpBackgroundTakesTheTapAloneEvenWithoutAHandler) {
  Button* card = MakeButton("Card", {0, 0, 0}, {300, 300}, "LevelClick");
  auto* clicks = card->gameObject().AddComponent<Clicks>();
  GameObject* popUp = world_.CreateObject("PopUp", ui_);
  popUp->SetLocalPosition({0, 0, -10});
  auto* blocker = popUp->AddComponent<Button>();
  blocker->size = {720, 1280};
  // A child at local z 0 lies at the pop-up's own depth, equal to the blocker's. It gets its taps
  // because it was created after the blocker, so the order of these lines matters.
  Button* close = MakeButton("Close", {200, 400, 0}, {100, 100}, "ButtonShopCharShow", popUp);
  auto* closeClicks = close->gameObject().AddComponent<Clicks>();

  Drag({0, 0}, {0, 0}, 0);
  EXPECT_EQ(clicks->calls.size(), 0u) << "the card below the pop-up fired";
  EXPECT_EQ(blocker->pressCount(), 1);
  Drag({200, 400}, {200, 400}, 0);
  EXPECT_EQ(closeClicks->calls, std::vector<std::string>{"ButtonShopCharShow"});

  // A pop-up's button that is not interactable still shields what lies below.
  close->interactable = false;
  card->gameObject().SetLocalPosition({200, 400, 0});
  popUp->SetActive(true);
  // With the blocker off, the close button alone stands between the tap and the card, which has
  // been moved beneath it.
  blocker->SetEnabled(false);
  Drag({200, 400}, {200, 400}, 0);
  // Still 1 from the tap before: the button swallowed this press without counting it.
  EXPECT_EQ(close->pressCount(), 1);
  EXPECT_EQ(clicks->calls.size(), 0u);

  // Once the pop-up is gone, the card takes taps again.
  popUp->SetActive(false);
  // Switching off the parent takes the close button out as well, though its own state was not
  // touched.
  Drag({200, 400}, {200, 400}, 0);
  EXPECT_EQ(clicks->calls.size(), 1u);
}

TEST_F(UiTest, HandlerRunsOnTheFirstComponentOfTheTargetThatHasIt) {
  GameObject* panel = world_.CreateObject("Panel", ui_);
  // The search must pass over this component instead of stopping at it, and then end at the first
  // match, so the second Clicks hears nothing.
  panel->AddComponent<UiLayer>();  // a component without the method comes first
  auto* first = panel->AddComponent<Clicks>();
  auto* second = panel->AddComponent<Clicks>();
  Button* b = MakeButton("Show", {}, {100, 100}, "ButtonShopCharShow");
  b->target = panel;
  Drag({0, 0}, {0, 0}, 0);
  EXPECT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(second->calls.size(), 0u);
}

TEST_F(UiTest, MissingHandlerWarnsOnceNamingButtonAndMethod) {
  Button* b = MakeButton("Buy", {}, {100, 100}, "ButtonBuyNothing");
  LogCapture log;
  Drag({0, 0}, {0, 0}, 0);
  Drag({0, 0}, {0, 0}, 0);
  // Both presses count although no handler ran; the warning alone is limited to once.
  EXPECT_EQ(b->pressCount(), 2);
  EXPECT_EQ(log.lines(), 1);
  EXPECT_TRUE(log.Contains("Buy"));
  EXPECT_TRUE(log.Contains("ButtonBuyNothing"));
}

// ---------------------------------------------------------------- scroll area

TEST_F(UiTest, DragMovesTheContentAndClampsAtBothEnds) {
  // The expected value is the start plus the travel, held between the start and the start + 1200:
  // -100 + 5000 stops at 1100. A drag past the threshold moves the content by its full travel, 300
  // for 300, with the threshold not taken off.
  struct Case {
    const char* what;
    float startY;
    float dragBy;  // pointer travel up
    float expected;
  } cases[] = {
      {"up within the range", 0, 300, 300},   {"down past the top", 0, -300, 0},
      {"far past the bottom", 0, 5000, 1200}, {"from a rest below zero", -100, 5000, 1100},
      {"under the threshold", 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollArea* area = MakeScrollArea(c.startY);
    // The area takes its rest position from where the content stands in its first frame, so that
    // frame must pass before the drag.
    Idle();
    EXPECT_EQ(area->restY(), c.startY);
    Down({0, -300});
    Move({0, -300 + c.dragBy * 0.5f});
    Move({0, -300 + c.dragBy});
    EXPECT_FLOAT_EQ(ContentY(), c.expected) << "while held";
    Idle(30);  // release far away with the finger held still first
    Up({0, -300 + c.dragBy});
    Idle(300);
    EXPECT_GE(ContentY(), area->restY());
    EXPECT_LE(ContentY(), area->maxY());
    world_.Destroy(&area->gameObject());
    Idle();
  }
}

TEST_F(UiTest, ContentThatFitsTheViewDoesNotScroll) {
  ScrollArea* area = MakeScrollArea();
  // The content is 300 shorter than the view. The range must then be zero and not negative, or the
  // drag would pull the content out of place.
  area->contentLength = 500;
  Drag({0, 0}, {0, 300});
  Idle(60);
  EXPECT_FLOAT_EQ(ContentY(), 0);
}

TEST_F(UiTest, DragOfTheScrollAreaDoesNotFireTheButtonUnderIt) {
  // Either may update first in a frame: the card made before or after the area.
  for (bool cardFirst : {false, true}) {
    SCOPED_TRACE(cardFirst ? "card updates first" : "area updates first");
    GameObject* areaObject = world_.CreateObject("Scroll", ui_);
    content_ = world_.CreateObject("Content", areaObject);
    auto addArea = [&] {
      auto* area = areaObject->AddComponent<ScrollArea>();
      area->viewSize = {600, 800};
      area->contentLength = 2000;
      area->content = content_;
    };
    if (!cardFirst) addArea();
    Button* card = MakeButton("Card", {0, 0, 0}, {500, 400}, "LevelClick", content_);
    auto* clicks = card->gameObject().AddComponent<Clicks>();
    if (cardFirst) addArea();

    // The card rides along with the content, so the release is still on it.
    Drag({0, 0}, {0, 60});
    EXPECT_EQ(clicks->calls.size(), 0u);
    EXPECT_FALSE(card->armed());
    // Past the threshold within the releasing frame itself: still a drag.
    Idle(120);
    // The idle frames before this let the glide of the last drag run out; otherwise it would go on
    // moving the content after the reset.
    content_->SetLocalPosition({});
    // 50 units of travel with no move in between, so the area first learns of the drag in the
    // frame in which the card sees the release. The card must not fire, whichever of them updates
    // first.
    Down({0, -50});
    Up({0, 0});
    EXPECT_EQ(clicks->calls.size(), 0u);
    EXPECT_GT(ContentY(), 0);
    // A wobble under the threshold is a tap.
    Idle(120);
    content_->SetLocalPosition({});
    Drag({0, -50}, {3, -44});
    EXPECT_EQ(clicks->calls.size(), 1u);
    world_.Destroy(areaObject);
    Idle();
  }
}

TEST_F(UiTest, ButtonsScrolledOutOfTheViewTakeNoPress) {
  MakeScrollArea();
  // Content below the view's bottom (-400): hidden until scrolled up.
  Button* hidden = MakeButton("Hidden", {0, -500, 0}, {500, 150}, "", content_);
  // Lies farther back than the hidden button (z 5 against 0), so it would lose the press if the
  // hidden one still took part. The hidden one covers y from -575 to -425, wholly below the view.
  Button* header = MakeButton("Header", {0, -500, 5}, {700, 150}, "");
  Drag({0, -500}, {0, -500}, 0);
  EXPECT_EQ(hidden->pressCount(), 0);
  EXPECT_EQ(header->pressCount(), 1);
}

TEST_F(UiTest, APressOnAPopUpAboveTheViewDoesNotScroll) {
  MakeScrollArea();
  GameObject* popUp = world_.CreateObject("PopUp", ui_);
  popUp->SetLocalPosition({0, 0, -10});
  // Has no handler, yet it takes the press by lying in front, and a press that belongs to it must
  // not start a scroll.
  popUp->AddComponent<Button>()->size = {720, 1280};
  Drag({0, -200}, {0, 200});
  Idle(60);
  EXPECT_FLOAT_EQ(ContentY(), 0);
}

TEST_F(UiTest, InertiaGlidesOnSlowsDownAndStops) {
  ScrollArea* area = MakeScrollArea();
  area->contentLength = 100000;  // no end in reach
  Down({0, -300});
  for (int i = 1; i <= 5; ++i) Move({0, -300 + 40.0f * i});  // 40 units a frame: 2400/s
  Up({0, -100});
  float released = ContentY();
  ASSERT_GT(area->velocity(), 1000);

  // Starts at infinity so that the first step passes; after that no step may exceed the one before
  // it, with a little room for float rounding.
  float lastStep = INFINITY, previous = released;
  int frames = 0;
  // Relies on the velocity becoming exactly zero at the end instead of fading for ever. The limit
  // of 600 frames keeps a glide that never stops from hanging the run.
  while (area->velocity() != 0 && frames < 600) {
    Idle();
    ++frames;
    float step = ContentY() - previous;
    previous = ContentY();
    EXPECT_GE(step, 0) << "frame " << frames;
    EXPECT_LE(step, lastStep + 1e-3f) << "frame " << frames;
    lastStep = step;
  }
  EXPECT_LT(frames, 180) << "the glide did not stop within three seconds";
  EXPECT_GT(ContentY() - released, 200) << "no glide after a fast flick";
  float stopped = ContentY();
  Idle(30);
  EXPECT_FLOAT_EQ(ContentY(), stopped);
}

TEST_F(UiTest, InertiaStopsAtTheEndAndATouchStopsIt) {
  ScrollArea* area = MakeScrollArea();
  area->inertiaDecay = 2;  // a long glide, so that the flick reaches the end
  Down({0, -300});
  // The finger carries the content just 300 of the 1200 units, so the glide has to cover the rest.
  for (int i = 1; i <= 5; ++i) Move({0, -300 + 60.0f * i});
  Up({0, 0});
  Idle(240);
  EXPECT_FLOAT_EQ(ContentY(), 1200) << "a flick towards the end stops there";
  EXPECT_EQ(area->velocity(), 0);

  Down({0, 300});
  for (int i = 1; i <= 5; ++i) Move({0, 300 - 60.0f * i});
  Up({0, 0});
  Idle(3);
  // Guards the next step: if the glide were already over, the touch would have nothing to stop and
  // the checks would prove nothing.
  ASSERT_LT(area->velocity(), 0);
  Down({0, 0});
  float touched = ContentY();
  EXPECT_EQ(area->velocity(), 0);
  Idle(10);
  EXPECT_FLOAT_EQ(ContentY(), touched);
}

TEST_F(UiTest, WheelInsideTheViewScrollsByStepsWithinTheRange) {
  ScrollArea* area = MakeScrollArea();
  // The content moves by minus the amount times this step: -3 gives +300, then 1 takes back 100.
  // The large turns run into the limits at 0 and 1200.
  area->wheelStep = 100;
  Wheel({0, 0}, -3);  // towards the player: further down the list
  EXPECT_FLOAT_EQ(ContentY(), 300);
  Wheel({0, 0}, 1);
  EXPECT_FLOAT_EQ(ContentY(), 200);
  Wheel({0, 0}, 10);
  EXPECT_FLOAT_EQ(ContentY(), 0);
  Wheel({0, 0}, -50);
  EXPECT_FLOAT_EQ(ContentY(), 1200);
  Wheel({350, 0}, 5);  // outside the 600-wide view
  EXPECT_FLOAT_EQ(ContentY(), 1200);
}

TEST_F(UiTest, ContentPlacedByCodeIsNotClampedUntilThePlayerScrolls) {
  ScrollArea* area = MakeScrollArea();
  Idle();
  content_->SetLocalPosition({0, -500, 0});
  Idle(30);
  EXPECT_FLOAT_EQ(ContentY(), -500);
  // The menu grows the content as it adds cards; the range follows.
  area->contentLength = 3000;
  // One wheel step from -500 would give -400, which is below the rest position, so the content
  // jumps to 0. The rest was recorded in the first frame and did not follow the later placement.
  Wheel({0, 0}, -1);
  EXPECT_FLOAT_EQ(ContentY(), 0);
  // The new length less the view: 3000 - 800.
  EXPECT_FLOAT_EQ(area->maxY(), 2200);
}

// ---------------------------------------------------------------- layout

TEST_F(UiTest, LayoutStacksItemsTopToBottomAndInsertsInTheMiddle) {
  GameObject* list = world_.CreateObject("List", ui_);
  auto* layout = list->AddComponent<LayoutContainer>();
  layout->itemSize = {600, 450};
  layout->spacing = 50;
  std::vector<GameObject*> cards;
  for (const char* name : {"A", "B", "C"}) {
    GameObject* card = world_.CreateObject(name);
    // Odd values on purpose: Append must overwrite the position and rotation, and also give the
    // card the list as its parent.
    card->SetLocalPosition({123, 456, 7});
    card->SetLocalEulerAngles({0, 0, 30});
    layout->Append(card, layout->itemCount());
    cards.push_back(card);
  }
  GameObject* middle = world_.CreateObject("M", ui_);
  middle->SetLocalPosition({-50, 20, 0});
  layout->Append(middle, 1);

  auto names = [&] {
    std::string s;
    for (int i = 0; i < layout->itemCount(); ++i) s += layout->item(i)->name();
    return s;
  };
  EXPECT_EQ(names(), "AMBC");
  ASSERT_EQ(layout->itemCount(), 4);
  for (int i = 0; i < 4; ++i) {
    GameObject* o = layout->item(i);
    EXPECT_EQ(o->parent(), list);
    // Each place is one item plus one gap further down, 450 + 50 = 500, so item 3 lies at -1500.
    EXPECT_EQ(o->localPosition(), (Vec3{0, -500.0f * i, 0})) << o->name();
    EXPECT_EQ(o->localEulerAngles(), Vec3{}) << o->name();
  }
  // The gaps lie between items, with none after the last: 1800 + 150 = 1950.
  EXPECT_FLOAT_EQ(layout->length(), 4 * 450 + 3 * 50);

  // Moving an item, an index past the end, an item destroyed.
  layout->Append(cards[2], 0);
  EXPECT_EQ(names(), "CAMB");
  // B is already last, so an index past the end is taken as the end and the order stays the same.
  layout->Append(cards[1], 99);
  EXPECT_EQ(names(), "CAMB");
  world_.Destroy(middle);
  Idle();
  // Drops the destroyed item and closes its gap: B moves from the fourth place to the third, at
  // -1000.
  layout->Relayout();
  EXPECT_EQ(names(), "CAB");
  EXPECT_EQ(cards[1]->localPosition(), (Vec3{0, -1000, 0}));
  // A null object is ignored and adds no empty place.
  layout->Append(nullptr, 0);
  EXPECT_EQ(layout->itemCount(), 3);
}

// ---------------------------------------------------------------- templates

TEST_F(UiTest, ComponentsLoadFromTemplatesWithTheirReferences) {
  RegisterPlatformComponents();
  ComponentRegistry::Global().Register<Clicks>();
  auto tpl = TemplateLibrary::Parse(R"({
    "name": "Shop",
    "components": [ { "type": "Clicks" } ],
    "children": [
      { "name": "Scroll",
        "components": [ { "type": "ScrollArea", "viewSize": [600, 800], "contentLength": 2000,
                          "content": "0/0", "dragThreshold": 20 } ],
        "children": [ { "name": "Content",
                        "components": [ { "type": "LayoutContainer", "itemSize": [600, 450],
                                          "spacing": 50 } ] } ] },
      { "name": "Show", "position": [0, 500, 0],
        "components": [ { "type": "Button", "size": [300, 120],
                          "handler": "ButtonShopCharShow", "target": "" } ] }
    ] })",
                                    "shop-test");
  ASSERT_NE(tpl, nullptr);
  GameObject* shop = TemplateLibrary::Instantiate(world_, *tpl, ui_);
  auto* area = shop->FindChild("Scroll")->GetComponent<ScrollArea>();
  auto* button = shop->FindChild("Show")->GetComponent<Button>();
  ASSERT_NE(area, nullptr);
  ASSERT_NE(button, nullptr);
  // Paths start at the template's root, not at the object that holds the component: "0/0" on
  // Scroll means the root's first child, then its first child. Likewise the empty target on Show
  // means the shop itself.
  EXPECT_EQ(area->content.get(), shop->FindChild("Scroll/Content"));
  EXPECT_EQ(area->viewSize, (Vec2{600, 800}));
  EXPECT_FLOAT_EQ(area->dragThreshold, 20);
  EXPECT_FLOAT_EQ(shop->FindChild("Scroll/Content")->GetComponent<LayoutContainer>()->spacing, 50);
  EXPECT_EQ(button->target.get(), shop);

  // The button covers x from -150 to 150 and y from 440 to 560, above the scroll view's top at
  // 400. Its handler is found on the shop, where the target points.
  Drag({100, 520}, {100, 520}, 0);
  EXPECT_EQ(shop->GetComponent<Clicks>()->calls, std::vector<std::string>{"ButtonShopCharShow"});
  // Saved back, the reference stays inside the copy.
  auto saved = TemplateLibrary::ToJson(*shop);
  // The shop now hangs under the canvas, but the path is still counted from the object being
  // saved, so it can be loaded anywhere.
  EXPECT_EQ(saved["children"][0]["components"][0]["content"], "0/0");
}

}  // namespace
}  // namespace zb
