// The frame runs its steps in one order: input, start, update, routines, delayed calls,
// physics, removals and a pending scene load, render.
#include <gtest/gtest.h>

#include "platform/world.h"

namespace zb {
namespace {

// The spies below append to this one list, and the test clears it before each Step, so every
// expected list covers exactly one frame.
std::vector<std::string> order;

class StepSpy : public Component {
  ZB_COMPONENT(StepSpy)
 public:
  StepSpy() {
    RegisterMethod("Called", [] { order.push_back("delayed call"); });
  }
  void Start() override {
    order.push_back("start");
    // The lambda is called at once and is gone after this statement while its coroutine lives on,
    // which works because it captures nothing.
    StartRoutine([]() -> Routine {
      for (;;) {
        // The wait comes before the first push, so the starting frame shows no "routine" and the
        // second shows one.
        co_await NextFrame{};
        order.push_back("routine");
      }
    }());
  }
  void Update() override {
    order.push_back("update");
    // With a delay of 0 the call still waits for its own step: "delayed call" follows "update"
    // and, in frame two, "routine".
    Invoke("Called", 0);
  }
  void OnDestroy() override { order.push_back("removal"); }
};

class SystemSpy : public FrameSystem {
 public:
  void PhysicsStep(World&) override { order.push_back("physics"); }
  void Render(World&) override { order.push_back("render"); }
  // A drawing system learns of what it is to draw here.
  void VisitListChanged(Component& c, bool joined) override {
    if (joined && c.gameObject().name() == "built") order.push_back("visit list");
  }
};

class InputSpy : public InputSource {
 public:
  void Sample(int64_t, double, Input&) override { order.push_back("input"); }
};

TEST(FrameOrderTest, StepsRunInTheDocumentedOrder) {
  order.clear();
  SystemSpy systems;
  InputSpy input;
  World world;
  world.AddSystem(&systems);
  world.SetInputSource(&input);
  world.RegisterScene("Next", [](World& w) {
    order.push_back("scene load");
    w.CreateObject("built")->AddComponent<StepSpy>();
  });
  GameObject* spy = world.CreateObject("spy");
  spy->AddComponent<StepSpy>();
  world.Step(1.0 / 60);
  EXPECT_EQ(order, (std::vector<std::string>{"input", "start", "update", "delayed call", "physics",
                                             "render"}));
  order.clear();
  world.Destroy(spy);
  world.LoadScene("Next");
  world.Step(1.0 / 60);
  // The scene's objects are on the visit list of the frame that loads them: that frame draws
  // them (a frame drawn without them would be an empty one between two scenes). They start
  // in the next frame.
  EXPECT_EQ(order, (std::vector<std::string>{"input", "update", "routine", "delayed call",
                                             "physics", "removal", "scene load", "visit list",
                                             "render"}));
}

}  // namespace
}  // namespace zb
