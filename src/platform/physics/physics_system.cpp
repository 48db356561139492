#include "platform/physics/physics_system.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "platform/game_object.h"
#include "platform/log.h"

namespace zb {
namespace {

// Box2D needs a box with some area; a collider scaled to nothing keeps this much.
constexpr float kMinHalfExtent = 1e-3f / PhysicsSystem::kUnitsPerMetre;

// Where a collider's box is, in Box2D units (metres, radians).
struct Placement {
  b2Vec2 centre{0, 0};
  float angle = 0;
  b2Vec2 half{0, 0};
};

bool SameSpot(const Placement& a, const Placement& b) {
  return a.centre.x == b.centre.x && a.centre.y == b.centre.y && a.angle == b.angle;
}
bool SameSize(const Placement& a, const Placement& b) {
  return a.half.x == b.half.x && a.half.y == b.half.y;
}
// Separating-axis test of two oriented boxes (edges touching count as overlapping).
// Box2D's own sensor test (GJK distance) can miss a small box sitting near the centre of
// a large one at the same angle, a spot the ball passes at every corner.
bool BoxesOverlap(const Placement& a, const Placement& b) {
  const b2Rot ra(a.angle), rb(b.angle);
  const b2Vec2 axes[4] = {ra.GetXAxis(), ra.GetYAxis(), rb.GetXAxis(), rb.GetYAxis()};
  const b2Vec2 d = b.centre - a.centre;
  for (const b2Vec2& axis : axes) {
    float reachA = a.half.x * std::fabs(b2Dot(ra.GetXAxis(), axis)) +
                   a.half.y * std::fabs(b2Dot(ra.GetYAxis(), axis));
    float reachB = b.half.x * std::fabs(b2Dot(rb.GetXAxis(), axis)) +
                   b.half.y * std::fabs(b2Dot(rb.GetYAxis(), axis));
    if (std::fabs(b2Dot(d, axis)) > reachA + reachB) return false;
  }
  return true;
}

bool Finite(const Placement& p) {
  return std::isfinite(p.centre.x) && std::isfinite(p.centre.y) && std::isfinite(p.angle) &&
         std::isfinite(p.half.x) && std::isfinite(p.half.y);
}

Placement PlacementOf(const BoxCollider& box) {
  const GameObject& o = box.gameObject();
  Vec3 centre = o.TransformPoint({box.offset.x, box.offset.y, 0});
  Vec3 scale = o.lossyScale();
  auto half = [](float size, float s) {
    return std::max(std::abs(size * s) * 0.5f / PhysicsSystem::kUnitsPerMetre, kMinHalfExtent);
  };
  Placement p;
  p.centre = {centre.x / PhysicsSystem::kUnitsPerMetre, centre.y / PhysicsSystem::kUnitsPerMetre};
  p.angle = o.worldRotationZ() * kDegToRad;
  p.half = {half(box.size.x, scale.x), half(box.size.y, scale.y)};
  return p;
}

// Box2D rounds polygons by b2_polygonRadius for its solver; our sensors test overlap only,
// and without the skin the test is exact (a 0.01 m skin would be a whole world unit).
b2PolygonShape BoxShape(b2Vec2 half) {
  b2PolygonShape shape;
  shape.SetAsBox(half.x, half.y);
  shape.m_radius = 0;
  return shape;
}

b2Fixture* AddFixture(b2Body* body, b2Vec2 half, uint64_t id) {
  b2PolygonShape shape = BoxShape(half);
  b2FixtureDef def;
  def.shape = &shape;
  def.isSensor = true;
  def.density = 0;
  def.userData.pointer = static_cast<uintptr_t>(id);
  return body->CreateFixture(&def);
}

uint64_t IdOf(b2Fixture* f) {
  return static_cast<uint64_t>(f->GetUserData().pointer);
}

}  // namespace

struct PhysicsSystem::Body {
  uint64_t id = 0;
  Ref<Collider> collider;
  const Collider* key = nullptr;       // the ids_ key; never dereferenced
  const BoxCollider* box = nullptr;    // the same collider, read while `collider` is alive
  const GameObject* object = nullptr;  // compared only, never dereferenced
  b2Body* body = nullptr;              // null until the next ApplyChanges
  b2Fixture* fixture = nullptr;
  bool moving = false;
  bool warned = false;  // a bad transform was reported once
  Placement placed;
};

PhysicsSystem::PhysicsSystem() : physics_(std::make_unique<b2World>(b2Vec2(0, 0))) {
  // Nothing here is ever pushed: bodies are teleported, so there are no forces to clear
  // and no body may fall asleep and stop updating its contacts.
  physics_->SetAutoClearForces(false);
  physics_->SetAllowSleeping(false);
  physics_->SetContinuousPhysics(false);
}

PhysicsSystem::~PhysicsSystem() {
  for (auto& [id, b] : bodies_)
    if (Collider* c = b.collider.get(); c && c->watcher() == this) c->SetWatcher(nullptr);
}

PhysicsSystem::Body* PhysicsSystem::Find(uint64_t id) {
  auto it = bodies_.find(id);
  return it == bodies_.end() ? nullptr : &it->second;
}

const PhysicsSystem::Body* PhysicsSystem::FindByCollider(const Collider& c) const {
  auto it = ids_.find(&c);
  if (it == ids_.end()) return nullptr;
  auto b = bodies_.find(it->second);
  return b == bodies_.end() ? nullptr : &b->second;
}

// ---------------------------------------------------------------- bookkeeping

void PhysicsSystem::ColliderChanged(Collider& collider, bool enabled) {
  if (enabled) {
    if (auto it = ids_.find(&collider); it != ids_.end()) {
      toPlace_.push_back(it->second);
      return;
    }
    auto* box = dynamic_cast<BoxCollider*>(&collider);
    if (!box) {
      LogWarning(std::string("the ") + collider.TypeName() + " on \"" +
                 collider.gameObject().name() + "\" is not a box; it gets no trigger contacts");
      return;
    }
    uint64_t id = nextId_++;
    Body& b = bodies_[id];
    b.id = id;
    b.collider = Ref<Collider>(&collider);
    b.key = &collider;
    b.box = box;
    b.object = &collider.gameObject();
    ids_[&collider] = id;
    toPlace_.push_back(id);
    collider.SetWatcher(this);
    return;
  }

  auto it = ids_.find(&collider);
  if (it == ids_.end()) return;
  uint64_t id = it->second;
  if (collider.watcher() == this) collider.SetWatcher(nullptr);
  Forget(id);

  std::vector<std::pair<Pair, unsigned>> ended;
  for (auto p = contacts_.begin(); p != contacts_.end();) {
    if (p->first.first == id || p->first.second == id) {
      ended.push_back(*p);
      p = contacts_.erase(p);
    } else {
      ++p;
    }
  }
  // Only the world's destructor disables a collider whose object is still active, not
  // being destroyed, and which is itself enabled: nobody is left to tell.
  bool worldTearDown = collider.isActiveAndEnabled() && !collider.gameObject().destroyPending();
  if (worldTearDown) return;
  // The collider goes now (destroyed objects free it at the end of this frame), so its
  // ends are told at once, while it still exists to be passed as `other`.
  Ref<Collider> self(&collider);
  for (const auto& [pair, told] : ended) {
    bool selfFirst = pair.first == id;
    Body* other = Find(selfFirst ? pair.second : pair.first);
    Ref<Collider> otherRef = other ? other->collider : Ref<Collider>();
    if (selfFirst)
      TellExit(self, otherRef, told, true);
    else
      TellExit(otherRef, self, told, true);
  }
}

void PhysicsSystem::ColliderMarked(Collider& collider) {
  if (auto it = ids_.find(&collider); it != ids_.end()) toPlace_.push_back(it->second);
}

void PhysicsSystem::RefreshAll() {
  for (auto& [id, b] : bodies_) toPlace_.push_back(id);
}

// Drops the record of a collider; its body goes at the next ApplyChanges. Its delivered
// contacts are the caller's business.
void PhysicsSystem::Forget(uint64_t id) {
  Body* b = Find(id);
  if (!b) return;
  if (b->body) toDestroy_.push_back(b->body);
  if (b->moving) std::erase(moving_, id);
  ids_.erase(b->key);
  bodies_.erase(id);
}

void PhysicsSystem::SetMoving(uint64_t id, bool moving) {
  if (moving) {
    moving_.insert(std::lower_bound(moving_.begin(), moving_.end(), id), id);
  } else {
    std::erase(moving_, id);
  }
}

// ---------------------------------------------------------------- Box2D side

void PhysicsSystem::ApplyChanges() {
  if (physics_->IsLocked()) return;
  for (b2Body* body : toDestroy_) physics_->DestroyBody(body);
  toDestroy_.clear();

  std::vector<uint64_t> pending = std::move(toPlace_);
  toPlace_.clear();
  std::sort(pending.begin(), pending.end());
  pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
  std::vector<uint64_t> gone;
  for (uint64_t id : pending)
    if (Body* b = Find(id)) {
      if (b->collider)
        Place(*b, true);
      else
        gone.push_back(id);
    }
  for (uint64_t id : moving_) {
    Body* b = Find(id);
    if (b && b->collider)
      Place(*b, false);
    else
      gone.push_back(id);
  }
  // A collider freed without its OnDisable (never woken): nothing can be told about it.
  for (uint64_t id : gone) {
    std::erase_if(contacts_,
                  [id](const auto& c) { return c.first.first == id || c.first.second == id; });
    Forget(id);
  }
  for (b2Body* body : toDestroy_) physics_->DestroyBody(body);
  toDestroy_.clear();
}

void PhysicsSystem::Place(Body& b, bool rereadMoving) {
  Placement p = PlacementOf(*b.box);
  if (!Finite(p)) {
    if (!b.warned)
      LogWarning("the collider on \"" + b.box->gameObject().name() +
                 "\" has a transform that is not a finite number; its box stays where it was");
    b.warned = true;
    return;
  }
  if (rereadMoving && b.box->moving != b.moving) {
    b.moving = b.box->moving;
    SetMoving(b.id, b.moving);
    if (b.body) {
      physics_->DestroyBody(b.body);
      b.body = nullptr;
      b.fixture = nullptr;
    }
  }
  if (!b.body) {
    b2BodyDef def;
    def.type = b.moving ? b2_dynamicBody : b2_staticBody;
    def.position = p.centre;
    def.angle = p.angle;
    def.gravityScale = 0;
    def.allowSleep = false;
    def.awake = true;
    def.fixedRotation = true;
    b.body = physics_->CreateBody(&def);
    b.fixture = AddFixture(b.body, p.half, b.id);
    b.placed = p;
    return;
  }
  if (!SameSize(p, b.placed)) {
    b.body->DestroyFixture(b.fixture);
    b.fixture = AddFixture(b.body, p.half, b.id);
  }
  if (!SameSpot(p, b.placed)) b.body->SetTransform(p.centre, p.angle);
  b.placed = p;
}

void PhysicsSystem::PhysicsStep(World&) {
  ApplyChanges();
  // A zero step runs the broad phase and the contact update only: the bodies are
  // teleported, so the solver has nothing to do (and would walk every body).
  physics_->Step(0.0f, 1, 1);

  std::vector<Pair>& touching = touching_;
  touching.clear();
  // Box2D's broad phase finds the candidate pairs; whether two boxes touch is decided
  // by an exact box test on their placements.
  for (b2Contact* c = physics_->GetContactList(); c; c = c->GetNext()) {
    uint64_t a = IdOf(c->GetFixtureA()), b = IdOf(c->GetFixtureB());
    const Body* ba = Find(a);
    const Body* bb = Find(b);
    if (!ba || !bb || ba->object == bb->object) continue;
    if (!BoxesOverlap(ba->placed, bb->placed)) continue;
    touching.push_back(std::minmax(a, b));
  }
  std::sort(touching.begin(), touching.end());
  touching.erase(std::unique(touching.begin(), touching.end()), touching.end());

  // Compared with what the components were told rather than taken from Box2D's callbacks:
  // a fixture re-made after a resize, or a collider disabled and enabled within a frame,
  // then needs no special case.
  std::vector<Pair>& told = told_;
  told.clear();
  for (const auto& c : contacts_) told.push_back(c.first);
  std::vector<Pair> begins, ends;  // stay empty (no allocation) in most frames
  std::set_difference(touching.begin(), touching.end(), told.begin(), told.end(),
                      std::back_inserter(begins));
  std::set_difference(told.begin(), told.end(), touching.begin(), touching.end(),
                      std::back_inserter(ends));
  // Each event is checked again when its turn comes: an earlier handler may have
  // disabled one of its colliders (which told its ends already).
  for (const Pair& p : begins) DeliverBegin(p);
  for (const Pair& p : ends) DeliverEnd(p);
}

void PhysicsSystem::DeliverBegin(const Pair& pair) {
  Body* a = Find(pair.first);
  Body* b = Find(pair.second);
  if (!a || !b || !a->collider || !b->collider || contacts_.count(pair)) return;
  Ref<Collider> first = a->collider, second = b->collider;
  // Each side is marked before it is told, so that an exit caused from inside its
  // handler reaches it too, and only it.
  contacts_[pair] = 1;
  TellObject(first, second, true, false);
  auto it = contacts_.find(pair);
  if (it == contacts_.end() || !first || !second) return;  // ended meanwhile
  it->second |= 2;
  TellObject(second, first, true, false);
}

void PhysicsSystem::DeliverEnd(const Pair& pair) {
  auto it = contacts_.find(pair);
  if (it == contacts_.end()) return;
  unsigned told = it->second;
  contacts_.erase(it);
  Body* a = Find(pair.first);
  Body* b = Find(pair.second);
  if (a && b) TellExit(a->collider, b->collider, told, false);
}

void PhysicsSystem::TellExit(const Ref<Collider>& first, const Ref<Collider>& second,
                             unsigned sidesTold, bool skipDying) {
  if (sidesTold & 1) TellObject(first, second, false, skipDying);
  if (sidesTold & 2) TellObject(second, first, false, skipDying);
}

void PhysicsSystem::TellObject(const Ref<Collider>& self, const Ref<Collider>& other, bool enter,
                               bool skipDying) {
  // Handlers may deactivate, add or (through an immediate scene load) free anything, so
  // everything is held by handle and checked before each call.
  Collider* s = self.get();
  if (!s || !other) return;
  GameObject& object = s->gameObject();
  if (skipDying && object.destroyPending()) return;
  std::vector<Ref<Component>> listeners;
  listeners.reserve(object.components().size());
  for (auto& c : object.components()) listeners.emplace_back(c.get());
  for (auto& ref : listeners) {
    Component* c = ref.get();
    Collider* o = other.get();
    if (!o) return;
    if (!c || !c->isActiveAndEnabled()) continue;
    if (enter)
      c->OnTriggerEnter(*o);
    else
      c->OnTriggerExit(*o);
  }
}

// ---------------------------------------------------------------- queries

std::vector<Collider*> PhysicsSystem::CollidersAt(Vec2 worldPoint) {
  ApplyChanges();
  b2Vec2 q(worldPoint.x / kUnitsPerMetre, worldPoint.y / kUnitsPerMetre);

  struct Query : b2QueryCallback {
    b2Vec2 point;
    std::vector<uint64_t> hits;
    bool ReportFixture(b2Fixture* f) override {
      if (f->TestPoint(point)) hits.push_back(IdOf(f));
      return true;
    }
  } query;
  query.point = q;
  b2AABB box;
  box.lowerBound = q;
  box.upperBound = q;
  physics_->QueryAABB(&query, box);

  std::sort(query.hits.begin(), query.hits.end());
  std::vector<Collider*> out;
  for (uint64_t id : query.hits)
    if (Body* b = Find(id))
      if (Collider* c = b->collider.get()) out.push_back(c);
  return out;
}

bool PhysicsSystem::Overlaps(const Collider& a, const Collider& b) const {
  const Body* ba = FindByCollider(a);
  const Body* bb = FindByCollider(b);
  if (!ba || !bb || !ba->collider || !bb->collider) return false;
  Placement pa = PlacementOf(*ba->box), pb = PlacementOf(*bb->box);
  if (!Finite(pa) || !Finite(pb)) return false;
  return BoxesOverlap(pa, pb);
}

bool PhysicsSystem::InContact(const Collider& a, const Collider& b) const {
  auto ia = ids_.find(&a), ib = ids_.find(&b);
  if (ia == ids_.end() || ib == ids_.end()) return false;
  return contacts_.count(std::minmax(ia->second, ib->second)) > 0;
}

int PhysicsSystem::BodyCount() const {
  return physics_->GetBodyCount();
}

}  // namespace zb
