#pragma once
// A world with the physics system, objects with box colliders, and a component that
// writes down every trigger event it hears as "FRAME self+other" (enter) or
// "FRAME self-other" (exit).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/collider.h"
#include "platform/physics/physics_system.h"
#include "platform/sprite.h"
#include "platform/world.h"

namespace zb::testing {

class TriggerRecorder : public Component {
  ZB_COMPONENT(TriggerRecorder)
 public:
  std::vector<std::string>* log = nullptr;
  // Runs after an event is written down (tests that react inside a handler).
  std::function<void(Collider& other, bool enter)> then;

  void OnTriggerEnter(Collider& other) override { Note(other, true); }
  void OnTriggerExit(Collider& other) override { Note(other, false); }

 private:
  void Note(Collider& other, bool enter) {
    if (log)
      log->push_back(std::to_string(world().time().frameCount) + " " + gameObject().name() +
                     (enter ? "+" : "-") + other.gameObject().name());
    if (then) then(other, enter);
  }
};

// Sets its object's world position from the frame number before the physics step.
class PathMover : public Component {
  ZB_COMPONENT(PathMover)
 public:
  std::function<Vec3(int64_t frame)> path;
  void Update() override {
    if (path) gameObject().SetPosition(path(world().time().frameCount));
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() { world.AddSystem(&physics); }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Step(1.0 / 60);
  }
  int64_t frame() const { return world.time().frameCount; }

  // A box collider object (a root unless a parent is given) that records its events.
  GameObject* Box(const std::string& name, Vec3 position, Vec2 size, float degrees = 0,
                  GameObject* parent = nullptr) {
    GameObject* o = world.CreateObject(name, parent);
    o->SetLocalPosition(position);
    o->SetLocalEulerAngles({0, 0, degrees});
    o->AddComponent<BoxCollider>()->SetSize(size);
    o->AddComponent<TriggerRecorder>()->log = &log;
    return o;
  }
  // A moving box, as the ball is.
  GameObject* Ball(const std::string& name, Vec3 position, float width = 0.5f) {
    GameObject* o = Box(name, position, {width, width});
    o->GetComponent<BoxCollider>()->moving = true;
    return o;
  }
  // A track straight: a tiled sprite (width, length) growing from its pivot along local +y.
  GameObject* Straight(const std::string& name, Vec3 base, float degrees, float length,
                       const std::string& tag = "line", float width = 160) {
    GameObject* o = world.CreateObject(name);
    o->SetTag(tag);
    o->SetLocalPosition(base);
    o->SetLocalEulerAngles({0, 0, degrees});
    auto* sprite = o->AddComponent<TiledSprite>();
    sprite->SetDimensions({width, length});
    sprite->CreateBoxCollider();
    o->AddComponent<TriggerRecorder>()->log = &log;
    return o;
  }
  static Collider& ColliderOf(GameObject* o) { return *o->GetComponent<BoxCollider>(); }
  std::vector<std::string> Names(Vec2 point) {
    std::vector<std::string> out;
    for (Collider* c : physics.CollidersAt(point)) out.push_back(c->gameObject().name());
    return out;
  }

  std::vector<std::string> log;
  PhysicsSystem physics;  // before the world: it outlives it, as in the game
  World world;
};

}  // namespace zb::testing
