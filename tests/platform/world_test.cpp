// Objects, components and scenes: lifecycle order, handles, removal, scene loads.
#include "platform/world.h"

#include <gtest/gtest.h>

#include "platform/log.h"

namespace zb {
namespace {

// Where every Recorder writes. The fixture points it at its own list for one test and nulls it in
// TearDown, before its members are destroyed, so a callback made while the world goes away records
// nothing.
std::vector<std::string>* gEvents = nullptr;

class Recorder : public Component {
  ZB_COMPONENT(Recorder)
 public:
  std::string label = "r";
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  // An entry reads label.what@frame, for example "r.Update@2". The frame number lets one
  // comparison check both the order of the callbacks and the frame each fell in; before the first
  // step it is 0.
  void Note(const std::string& what) {
    if (gEvents)
      gEvents->push_back(label + "." + what + "@" + std::to_string(world().time().frameCount));
  }
};

class Remover : public Component {
  ZB_COMPONENT(Remover)
 public:
  std::vector<std::string> seen;
  void Update() override {
    GameObject& p = gameObject();
    // The child is destroyed before the loop below lists the children, so that same frame's list
    // shows whether the removal is immediate or deferred. The "|" closes each frame's list.
    if (world().time().frameCount == 1) world().Destroy(p.GetChild(0));
    for (int i = 0; i < p.childCount(); ++i) seen.push_back(p.GetChild(i)->name());
    seen.push_back("|");
  }
};

class SelfDestroyer : public Component {
  ZB_COMPONENT(SelfDestroyer)
 public:
  int routineSteps = 0;
  void Start() override {
    // The lambda takes the component as a parameter because a coroutine keeps copies of its
    // parameters but not of a lambda's captures. A captured this would be read through the
    // temporary lambda, which is gone by the first resume.
    StartRoutine([](SelfDestroyer* self) -> Routine {
      for (;;) {
        co_await NextFrame{};
        ++self->routineSteps;
      }
    }(this));
  }
  void Update() override {
    if (world().time().frameCount == 2) world().Destroy(&gameObject());
  }
};

class Wired : public Component {
  ZB_COMPONENT(Wired)
 public:
  int value = 0;
  // Starts at -1 so that an Awake that never ran differs from one that ran before the value was
  // set and saw 0.
  int seenInAwake = -1;
  void Awake() override { seenInAwake = value; }
};

// OnDestroy that adds to its own object, which is about to go: nothing it adds wakes or
// outlives the frame (ASan would see a dangling visit otherwise).
class Clinger : public Component {
  ZB_COMPONENT(Clinger)
 public:
  void OnDestroy() override {
    gameObject().AddComponent<Recorder>()->label = "late";
    world().CreateObject("late child", &gameObject())->AddComponent<Recorder>()->label =
        "late child";
  }
};

class Loader : public Component {
  ZB_COMPONENT(Loader)
 public:
  void Update() override { world().LoadSceneNow("Other"); }
};

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { gEvents = &events; }
  void TearDown() override { gEvents = nullptr; }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) world.Step(1.0 / 60);
  }
  // Declared before the world, so it is destroyed after it.
  std::vector<std::string> events;
  World world;
};

// Awake and OnEnable carry frame 0, ahead of the first step, while Start waits for frame 1 and
// comes just before the first Update. Destroy is called between frames 2 and 3, yet the object
// still gets its Update in frame 3 before OnDisable and OnDestroy close that frame.
TEST_F(WorldTest, LifecycleRunsAwakeStartUpdateDestroyInOrder) {
  GameObject* o = world.CreateObject("a");
  o->AddComponent<Recorder>();
  Step(2);
  world.Destroy(o);
  Step();
  EXPECT_EQ(events, (std::vector<std::string>{"r.Awake@0", "r.OnEnable@0", "r.Start@1",
                                              "r.Update@1", "r.Update@2", "r.Update@3",
                                              "r.OnDisable@3", "r.OnDestroy@3"}));
}

TEST_F(WorldTest, UpdatesVisitComponentsInCreationOrder) {
  for (const char* name : {"first", "second", "third"}) {
    auto* r = world.CreateObject(name)->AddComponent<Recorder>();
    r->label = name;
  }
  GameObject* second = world.Find("second");
  second->SetActive(false);
  second->SetActive(true);  // re-activation keeps its place in the order
  // Drops what creation and the switch off and on recorded, leaving only the coming frame.
  events.clear();
  Step();
  // Start also falls in frame 1, so only the Update entries are compared.
  std::vector<std::string> updates;
  for (auto& e : events)
    if (e.find("Update") != std::string::npos) updates.push_back(e);
  EXPECT_EQ(updates,
            (std::vector<std::string>{"first.Update@1", "second.Update@1", "third.Update@1"}));
}

TEST_F(WorldTest, InactiveObjectsWakeOnlyWhenActivated) {
  GameObject* parent = world.CreateObject("parent");
  parent->SetActive(false);
  GameObject* child = world.CreateObject("child", parent);
  child->AddComponent<Recorder>();
  Step();
  EXPECT_TRUE(events.empty());
  // The child was active itself and was held back by its parent alone. Activation after frame 1
  // gives Awake and OnEnable the stamp 1; Start follows in frame 2.
  parent->SetActive(true);
  Step();
  EXPECT_EQ(events,
            (std::vector<std::string>{"r.Awake@1", "r.OnEnable@1", "r.Start@2", "r.Update@2"}));
}

TEST_F(WorldTest, HandleReadsEmptyOnlyAfterTheEndOfTheFrame) {
  GameObject* o = world.CreateObject("doomed");
  auto* r = o->AddComponent<Recorder>();
  Ref<GameObject> handle(o);
  Ref<Recorder> compHandle(r);
  world.Destroy(o);
  EXPECT_TRUE(handle);  // still there until the frame ends
  Step();
  EXPECT_FALSE(handle);
  // The handle to a component empties together with its object.
  EXPECT_FALSE(compHandle);
  EXPECT_EQ(handle.get(), nullptr);
}

TEST_F(WorldTest, RemovedChildKeepsItsSiblingIndexUntilTheFrameEnds) {
  GameObject* parent = world.CreateObject("parent");
  for (const char* n : {"marker0", "marker1", "label"}) world.CreateObject(n, parent);
  auto* remover = parent->AddComponent<Remover>();
  Step(2);
  // Frame 1 still lists marker0 after its Destroy. By frame 2 it is gone, and marker1 and label
  // have moved down to indexes 0 and 1.
  EXPECT_EQ(remover->seen, (std::vector<std::string>{"marker0", "marker1", "label", "|", "marker1",
                                                     "label", "|"}));
}

TEST_F(WorldTest, DestroyedObjectStillRunsTheRestOfItsFrame) {
  auto* s = world.CreateObject("s")->AddComponent<SelfDestroyer>();
  // The raw pointer dangles once frame 2 has ended, so the check goes through a handle.
  Ref<SelfDestroyer> ref(s);
  Step(2);
  // Frame 2: destroyed in Update, its routine still resumed in step 4 of that frame.
  EXPECT_FALSE(ref);
  // The routine loops forever and cannot end by itself. These further frames would resume it on a
  // component that is gone if it outlived its owner.
  Step(3);
  EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(WorldTest, WhatOnDestroyAddsToItsGoingObjectGoesWithIt) {
  GameObject* o = world.CreateObject("clinger");
  o->AddComponent<Clinger>();
  Step();
  world.Destroy(o);
  // The first step removes the object; the other two would give anything added in OnDestroy its
  // chance to wake. Both labels contain "late", which the search below looks for.
  Step(3);
  EXPECT_EQ(world.objectCount(), 0u);
  for (auto& e : events) EXPECT_EQ(e.find("late"), std::string::npos) << e;
}

TEST_F(WorldTest, SceneLoadAskedForAtOnceDuringAFrameWaitsForItsEnd) {
  world.RegisterScene("Other", [](World& w) { w.CreateObject("other"); });
  // The loader is created first, so it updates first. Were the scene replaced on the spot, the
  // recorder would be gone before its Update in frame 1.
  world.CreateObject("loader")->AddComponent<Loader>();
  world.CreateObject("after")->AddComponent<Recorder>();
  Step();
  // The object after the loader still updated in that frame; then the scene changed.
  EXPECT_NE(std::find(events.begin(), events.end(), "r.Update@1"), events.end());
  EXPECT_NE(world.Find("other"), nullptr);
  EXPECT_EQ(world.Find("after"), nullptr);
}

TEST_F(WorldTest, SceneLookupIgnoresCaseAndUnknownNamesChangeNothing) {
  int built = 0;
  world.RegisterScene("GamePlay", [&](World& w) {
    ++built;
    w.CreateObject("play-root");
  });
  world.CreateObject("old");
  EXPECT_TRUE(world.HasScene("gameplay"));
  EXPECT_TRUE(world.LoadScene("Gameplay"));
  EXPECT_NE(world.Find("old"), nullptr);  // the load happens at the end of the frame
  Step();
  EXPECT_EQ(built, 1);
  EXPECT_EQ(world.Find("old"), nullptr);
  // The active scene goes by the spelling it was registered with, not the one in the request.
  EXPECT_EQ(world.activeScene(), "GamePlay");

  // Starts capturing only after the successful load, so the single line counted belongs to the
  // unknown name.
  LogCapture log;
  EXPECT_FALSE(world.LoadScene("MenuGame"));
  Step();
  EXPECT_EQ(log.lines(), 1);
  EXPECT_TRUE(log.Contains("MenuGame"));
  EXPECT_NE(world.Find("play-root"), nullptr);
  // Failed requests are kept too: index 0 is "Gameplay", index 1 is "MenuGame", stamped 1 because
  // one frame had run when it was made.
  ASSERT_EQ(world.sceneRequests().size(), 2u);
  EXPECT_EQ(world.sceneRequests()[1].frame, 1);
  EXPECT_FALSE(world.sceneRequests()[1].found);
}

TEST_F(WorldTest, SurvivingObjectsOutliveSceneLoadsAndOthersReadEmpty) {
  world.RegisterScene("Next", [](World& w) { w.CreateObject("fresh"); });
  GameObject* keeper = world.CreateObject("keeper");
  GameObject* keeperChild = world.CreateObject("child", keeper);
  world.SurviveSceneLoads(keeperChild);  // marks the root
  auto* r = world.CreateObject("scene-object")->AddComponent<Recorder>();
  Ref<Recorder> sceneRef(r);
  world.LoadScene("next");
  Step();
  // Comparing pointers proves that the same object was kept, not a new one of the same name.
  EXPECT_EQ(world.Find("keeper"), keeper);
  EXPECT_EQ(keeper->GetChild(0), keeperChild);
  EXPECT_FALSE(sceneRef);
  EXPECT_NE(world.Find("fresh"), nullptr);
}

// Systems hear that a scene went once its objects are gone and before the next one is
// built; the first scene replaces none.
TEST_F(WorldTest, SystemsHearOfASceneLeftBetweenItsRemovalAndTheNextBuild) {
  // Each call adds one string naming the scene objects still found, so "" means that neither the
  // old nor the new scene's object existed at that moment.
  struct Listener : FrameSystem {
    std::vector<std::string> heard;  // the scenes' objects found when told
    void SceneUnloaded(World& w) override {
      heard.push_back(std::string(w.Find("first's") ? "first's" : "") +
                      (w.Find("second's") ? "second's" : ""));
    }
  } listener;
  world.AddSystem(&listener);
  world.RegisterScene("First", [](World& w) { w.CreateObject("first's"); });
  world.RegisterScene("Second", [](World& w) { w.CreateObject("second's"); });
  ASSERT_TRUE(world.LoadSceneNow("First"));
  EXPECT_TRUE(listener.heard.empty());
  ASSERT_TRUE(world.LoadSceneNow("Second"));
  // The earlier loads ran at once between frames; this one goes through the end of a frame, so
  // both ways must give the same notice.
  world.LoadScene("First");
  Step();
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"", ""})) << "each time: neither";
  EXPECT_NE(world.Find("first's"), nullptr);
  // The listener is local to the test while the world belongs to the fixture and outlives it, so
  // it must be taken out before it goes out of scope.
  world.RemoveSystem(&listener);
}

TEST_F(WorldTest, SceneBuilderWiresFieldsBeforeAwake) {
  Wired* made = nullptr;
  world.RegisterScene("Wiring", [&](World& w) {
    // Awake waits until the builder is done. Had it run inside AddComponent, it would have seen 0
    // instead of the 42 set on the next line.
    made = w.CreateObject("w")->AddComponent<Wired>();
    made->value = 42;
  });
  world.LoadSceneNow("Wiring");
  EXPECT_EQ(made->seenInAwake, 42);
}

TEST(TransformTest, ChildFollowsRotatedScaledParent) {
  World world;
  GameObject* parent = world.CreateObject("p");
  parent->SetPosition({100, 0, 5});
  parent->SetLocalEulerAngles({0, 0, 90});
  parent->SetLocalScale({2, 2, 1});
  GameObject* child = world.CreateObject("c", parent);
  child->SetLocalPosition({10, 0, 1});
  // Scale, then rotation, then offset: (10, 0, 1) doubles to (20, 0, 1), turns by 90 degrees to
  // (0, 20, 1) and lands at (100, 20, 6).
  Vec3 p = child->position();
  EXPECT_NEAR(p.x, 100, 1e-4);
  EXPECT_NEAR(p.y, 20, 1e-4);
  EXPECT_NEAR(p.z, 6, 1e-4);
  // Re-parenting keeps the world placement.
  child->SetParent(nullptr);
  EXPECT_NEAR(child->position().y, 20, 1e-4);
  EXPECT_NEAR(child->worldRotationZ(), 90, 1e-4);
  EXPECT_NEAR(child->lossyScale().x, 2, 1e-6);
  // Moving along its own up axis at heading 90 goes to -x.
  child->Translate({0, 10, 0});
  // From x = 100 the move of 10 ends at 90, not 80: Translate follows the object's rotation but
  // not its scale of 2.
  EXPECT_NEAR(child->position().x, 90, 1e-4);
}

TEST(RandomTest, SameSeedSameSequenceAndRangesHold) {
  Random a(7), b(7);
  for (int i = 0; i < 1000; ++i) {
    float v = a.Value();
    EXPECT_EQ(v, b.Value());
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
    int r = a.Range(0, 2);
    // The result is not needed, but b must draw as often as a, or the next Value comparison would
    // set different places in the sequence against each other.
    b.Range(0, 2);
    // The upper bound of an integer range is left out, whereas Value may reach 1.0.
    EXPECT_TRUE(r == 0 || r == 1);
  }
  // An empty range gives back its lower bound.
  EXPECT_EQ(a.Range(5, 5), 5);
}

}  // namespace
}  // namespace zb
