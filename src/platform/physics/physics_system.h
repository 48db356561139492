#pragma once
// PhysicsSystem: box trigger contacts on Box2D 2.4, plugged into the frame as a
// FrameSystem. The app makes one and adds it to its world before any scene is built:
//
//   PhysicsSystem physics;      // made before the world, so that it outlives it
//   World world(services);
//   world.AddSystem(&physics);
//
// One system serves one world. It must outlive that world or be removed from it first.
//
// Bodies. Every enabled BoxCollider has one Box2D body with one box sensor fixture (other
// Collider kinds get a warning line and no body; isTrigger is not read). The
// box is centred on the object's TransformPoint(offset), turned by worldRotationZ() and
// sized size * lossyScale() (a child turned against a parent scaled unevenly is
// approximated by its lossy scale, as the transform has no shear).
//  - A `moving` collider (the ball) gets a dynamic body with no gravity that is teleported
//    to its object's transform at every physics step.
//  - The others (track pieces) get static bodies, placed when they are enabled and again
//    after Collider::MarkChanged() (size, offset, a move of the object, `moving`): static
//    ones are never polled, so the step costs the same among 20 or 2,000 of them.
//    RefreshAll() re-reads every collider once.
// Two static colliders never touch each other, nor do two colliders of one object.
// Bodies are made and removed only at the start of a physics step (or of CollidersAt),
// never while Box2D is stepping; BodyCount() shows the change from then on.
//
// Scale: one Box2D metre is kUnitsPerMetre (400) world units, so a straight 160 wide is
// 0.4 m. Sensors never meet the solver, so the scale only sets the broad phase's margin
// (0.1 m = 40 units): the ball runs several frames between updates of the tree, and
// contacts are kept for pieces within 40 units of it. The boxes have no polygon skin
// (Box2D's 0.01 m rounding is for its solver), so touching is exact to float precision:
// a box edge 0.01 units away does not touch.
//
// Events. OnTriggerEnter / OnTriggerExit(Collider& other) go to every active and enabled
// component of both objects; `other` is the collider of the other object.
//  - PhysicsStep (frame step 5) compares what Box2D reports touching with what was last
//    delivered. All begins of the step go first, then all ends (a ball passing from one
//    piece to the next within one frame is never counted outside the track), each group
//    in order of (first collider, second collider) by the order the colliders were last
//    enabled; for each pair the earlier-enabled collider's object hears first.
//  - A collider that is disabled (its object deactivated, the component disabled, the
//    object destroyed) ends its contacts at once, inside its OnDisable, while the collider
//    still exists to be passed as `other`. The other object hears it; the collider's own
//    object hears it only through components that are still active and enabled (so not
//    when the object was deactivated). Objects being destroyed (destroyPending) hear no
//    such ends, so that a scene unload sends none among its dying objects; the world's
//    own teardown sends none at all.
//  - A collider enabled while inside another begins its contact at the next PhysicsStep.
//  - Enter and exit always pair up: an object hears an exit only after the enter. A
//    contact that ends while its enter is being told (a pickup hiding itself in its
//    OnTriggerEnter) is not told to the object that had not heard the enter yet.
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/collider.h"
#include "platform/math.h"
#include "platform/world.h"

class b2World;
class b2Body;
class b2Fixture;

namespace zb {

class PhysicsSystem final : public FrameSystem, private ColliderWatcher {
 public:
  // World units per Box2D metre.
  static constexpr float kUnitsPerMetre = 400.0f;

  PhysicsSystem();
  ~PhysicsSystem() override;
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  // Frame step 5: applies queued body changes, moves the moving bodies to their objects,
  // updates the contacts and delivers begin/end events (see above).
  void PhysicsStep(World& world) override;
  // Called by Collider::OnEnable / OnDisable through World::NotifyCollider.
  void ColliderChanged(Collider& collider, bool enabled) override;

  // --- queries for tests and tools (never call them from inside Box2D) ---

  // The enabled colliders whose box contains the point (world units; edges count), in the
  // order they were enabled. Applies queued changes first, so a collider enabled or
  // marked this frame is found where it is now. The pointers are valid until the
  // colliders are destroyed (the end of a frame at the earliest).
  std::vector<Collider*> CollidersAt(Vec2 worldPoint);
  // Whether the boxes of two enabled colliders overlap now (touching edges count), from
  // their objects' current transforms. False when either is not enabled.
  bool Overlaps(const Collider& a, const Collider& b) const;
  // Whether an enter has been delivered for the pair and no exit since.
  bool InContact(const Collider& a, const Collider& b) const;
  // Box2D bodies in the physics world (one per enabled collider, once applied).
  int BodyCount() const;
  // Enabled colliders this system keeps a body (or a queued body) for.
  int ColliderCount() const { return static_cast<int>(bodies_.size()); }
  // Re-reads the transform, size and `moving` of every collider at the next step (after
  // moving a whole track without marking its pieces).
  void RefreshAll();

 private:
  struct Body;
  using Pair = std::pair<uint64_t, uint64_t>;  // collider ids, smaller first

  void ColliderMarked(Collider& collider) override;
  void ApplyChanges();
  void Place(Body& body, bool rereadMoving);
  void Forget(uint64_t id);
  void SetMoving(uint64_t id, bool moving);
  Body* Find(uint64_t id);
  const Body* FindByCollider(const Collider& c) const;
  void DeliverBegin(const Pair& pair);
  void DeliverEnd(const Pair& pair);
  void TellExit(const Ref<Collider>& first, const Ref<Collider>& second, unsigned sidesTold,
                bool skipDying);
  void TellObject(const Ref<Collider>& self, const Ref<Collider>& other, bool enter,
                  bool skipDying);

  std::unique_ptr<b2World> physics_;
  uint64_t nextId_ = 1;              // ids grow in the order colliders are enabled
  std::map<uint64_t, Body> bodies_;  // every enabled collider, by id
  std::unordered_map<const Collider*, uint64_t> ids_;  // enabled colliders only
  std::vector<uint64_t> moving_;                       // ids of moving colliders, ascending
  std::vector<uint64_t> toPlace_;                      // enabled or marked since the last step
  std::vector<b2Body*> toDestroy_;                     // bodies of colliders disabled since then
  // Delivered enters without an exit yet, with the sides (1: first, 2: second) told.
  std::map<Pair, unsigned> contacts_;
  std::vector<Pair> touching_, told_;  // scratch of PhysicsStep, kept to spare allocations
};

}  // namespace zb
