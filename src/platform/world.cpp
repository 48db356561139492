/*
 * Keeps the running game's objects, scenes, timers and frame order, mostly by marking a change at
 * once and sweeping it up later. A component that wakes enabled on an active object goes to
 * newLive_, is merged into live_ in creation order, and is then started and updated from there.
 * Destroying, disabling, stopping a routine or cancelling a call sets a flag or queues an entry,
 * because the lists may be in the middle of a walk. ProcessRemovals runs the destroy hooks, drops
 * the raw pointers from those lists and then frees the objects. The Component methods here mostly
 * forward to the world that owns their object.
 */
#include "platform/world.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "platform/log.h"

namespace zb {
namespace {

// A timer due at 0.5 fires when the summed time reads 0.49999999, rather than a whole frame late.
constexpr double kTimeEpsilon = 1e-7;  // absorbs rounding when summing frame times

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- Component

Component::~Component() = default;

World& Component::world() const {
  return owner_->world();
}

// Before Awake, or on an inactive object, only the flag changes; Wake or ObjectActivityChanged
// reads it when the component's turn comes.
void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!owner_->activeInHierarchy() || destroyed_ || !awoken_) return;
  owner_->world().ComponentLiveChanged(*this, enabled);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_->activeInHierarchy() && !destroyed_;
}

float Component::deltaTime() const {
  return world().time().deltaTime;
}
double Component::time() const {
  return world().time().time;
}
const Input& Component::input() const {
  return world().input();
}
Random& Component::random() const {
  return world().random();
}

void Component::StartRoutine(Routine routine) {
  world().StartRoutine(*this, std::move(routine));
}

void Component::HoldTimers() {
  world().HoldTimers(*this);
}
void Component::ReleaseTimers(double heldSeconds) {
  world().ReleaseTimers(*this, heldSeconds);
}

// A name is kept once: registering it again replaces the method in place. A new name may move the
// storage, so a pointer from FindMethod must not be kept across this call.
void Component::RegisterMethod(std::string name, std::function<void()> method) {
  for (auto& [n, m] : methods_)
    if (n == name) {
      m = std::move(method);
      return;
    }
  methods_.emplace_back(std::move(name), std::move(method));
}

const std::function<void()>* Component::FindMethod(std::string_view name) const {
  for (auto& [n, m] : methods_)
    if (n == name) return &m;
  return nullptr;
}

bool Component::CallMethod(std::string_view name) {
  const std::function<void()>* m = FindMethod(name);
  if (!m) return false;
  std::function<void()> call = *m;  // the method may re-register itself
  call();
  return true;
}

// The period of -1 marks a call that fires once.
void Component::Invoke(std::string_view name, float delay) {
  world().ScheduleInvoke(*this, name, delay, -1);
}
// A negative period would read as "once", so it is raised to 0, which repeats the call every
// frame.
void Component::InvokeRepeating(std::string_view name, float delay, float period) {
  world().ScheduleInvoke(*this, name, delay, period < 0 ? 0 : period);
}
void Component::CancelInvoke(std::string_view name) {
  world().CancelInvokes(*this, name, false);
}
// The last argument selects every call of this component, so the empty name is not compared.
void Component::CancelInvoke() {
  world().CancelInvokes(*this, {}, true);
}
bool Component::IsInvoking(std::string_view name) const {
  return world().HasInvoke(*this, name);
}

// ---------------------------------------------------------------- World

World::World(Services services) : services_(std::move(services)) {}

// The order matters: the destroy hooks run while every object still exists, systems then hear each
// listed component leave, and routine frames go before the objects their code may refer to. The
// roots, which own the components that the other lists point to, are cleared last. Systems still
// registered are called here, so they must outlive the world.
World::~World() {
  tearingDown_ = true;
  for (auto& r : roots_) CallOnDestroy(*r);
  for (Component* c : live_) NotifyVisitList(*c, false);
  for (auto& e : routines_)
    if (e.handle) e.handle.destroy();
  routines_.clear();
  invokes_.clear();
  live_.clear();
  newLive_.clear();
  roots_.clear();
}

GameObject* World::CreateObject(std::string name, GameObject* parent) {
  auto obj = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name), nextObjectId_++));
  GameObject* raw = obj.get();
  if (parent) {
    raw->parent_ = parent;
    raw->activeInHierarchy_ = parent->activeInHierarchy_;
    raw->destroyPending_ = parent->destroyPending_;  // goes with its parent
    parent->children_.push_back(std::move(obj));
  } else {
    roots_.push_back(std::move(obj));
  }
  return raw;
}

// The whole subtree is marked, but only its top is queued, since erasing the top frees the rest. A
// later Destroy on a marked descendant does nothing. A descendant destroyed earlier has its own
// queue entry, which ProcessRemovals copes with.
void World::Destroy(GameObject* object) {
  if (!object || object->destroyPending_) return;
  std::vector<GameObject*> stack{object};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    o->destroyPending_ = true;
    for (auto& c : o->children_) stack.push_back(c.get());
  }
  pendingDestroy_.push_back(Ref<GameObject>(object));
}

void World::SurviveSceneLoads(GameObject* object) {
  if (object) object->root()->surviveSceneLoads_ = true;
}

// Roots are all tried before any child: with roots A (holding a child X) and X, looking for X
// gives the root. The second pass pushes in reverse so that the stack pops objects in sibling
// order, parents before their children.
GameObject* World::Find(std::string_view name) const {
  for (auto& r : roots_)
    if (r->name() == name) return r.get();
  std::vector<GameObject*> stack;
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (o->name() == name) return o;
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
      stack.push_back(it->get());
  }
  return nullptr;
}

World::AwakeBatch::AwakeBatch(World& w) : world_(w) {
  ++world_.awakeBatchDepth_;
}

// Only the outermost batch wakes anything. The depth is already 0 by then, so objects activated by
// one of these Awake calls wake their components at once. The list is moved out first because
// Awake may open a batch of its own and fill it again. The Ref drops components that died
// meanwhile, and those on inactive objects wait for their activation.
World::AwakeBatch::~AwakeBatch() {
  if (--world_.awakeBatchDepth_ > 0) return;
  // Components wake in creation order, once everything of the batch is wired.
  auto pending = std::move(world_.pendingAwake_);
  world_.pendingAwake_.clear();
  for (auto& ref : pending)
    if (Component* c = ref.get(); c && c->owner_->activeInHierarchy()) world_.Wake(*c);
}

// The flag is set before the call, so Awake runs once even if it leads back here. Awake may
// disable, deactivate or destroy its own component, hence the second check before it goes live.
void World::Wake(Component& c) {
  if (c.awoken_ || c.destroyed_) return;
  c.awoken_ = true;
  c.Awake();
  if (!c.destroyed_ && c.enabled_ && c.owner_->activeInHierarchy()) ComponentLiveChanged(c, true);
}

void World::ComponentLiveChanged(Component& c, bool live) {
  if (c.live_ == live) return;
  c.live_ = live;
  if (live) {
    // A component disabled and enabled again before the sweep is still listed, and adding it again
    // would update it twice a frame.
    if (!c.inLiveList_) {
      c.inLiveList_ = true;
      newLive_.push_back(&c);
    }
    c.OnEnable();
  } else {
    // The entry stays in the list, skipped through its live_ flag, until ProcessRemovals can take
    // it out without disturbing a loop over live_.
    liveHasHoles_ = true;
    c.OnDisable();
  }
}

// Walks by index because the hooks called here may add components. Only routines end with
// deactivation: delayed calls go on firing, and disabling a single component stops neither.
void World::ObjectActivityChanged(GameObject& o, bool active) {
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.destroyed_) continue;
    if (active) {
      if (!c.awoken_) {
        if (awakeBatchDepth_ > 0)
          pendingAwake_.push_back(Ref<Component>(&c));
        else
          Wake(c);
      } else if (c.enabled_) {
        ComponentLiveChanged(c, true);
      }
    } else {
      ComponentLiveChanged(c, false);
      StopRoutines(c);  // a deactivated object's routines end, as they do with its component
    }
  }
}

// Only the newcomers are sorted, then merged into the list, which is already in order: live 1, 4
// and new 3, 2 give 1, 2, 3, 4. Systems hear of the newcomers before the merge, while they still
// sit together from mid onwards.
void World::MergeNewLive() {
  if (newLive_.empty()) return;
  std::sort(newLive_.begin(), newLive_.end(),
            [](Component* a, Component* b) { return a->seq_ < b->seq_; });
  size_t mid = live_.size();
  live_.insert(live_.end(), newLive_.begin(), newLive_.end());
  newLive_.clear();
  if (!systems_.empty())
    for (size_t i = mid; i < live_.size(); ++i) NotifyVisitList(*live_[i], true);
  std::inplace_merge(live_.begin(), live_.begin() + static_cast<std::ptrdiff_t>(mid), live_.end(),
                     [](Component* a, Component* b) { return a->seq_ < b->seq_; });
}

// ---------------------------------------------------------------- scenes

void World::RegisterScene(std::string name, SceneBuilder builder) {
  // Registering a name again, in any letter case, replaces both the builder and the spelling that
  // activeScene() reports.
  std::string key = Lower(name);
  scenes_[key] = std::move(builder);
  sceneNames_[key] = std::move(name);
}

bool World::HasScene(std::string_view name) const {
  return scenes_.count(Lower(name)) > 0;
}

bool World::LoadScene(std::string_view name) {
  std::string key = Lower(name);
  bool found = scenes_.count(key) > 0;
  sceneRequests_.push_back({time_.frameCount, std::string(name), found});
  if (!found) {
    LogWarning("no scene named \"" + std::string(name) + "\" is registered; staying in \"" +
               activeScene_ + "\"");
    return false;
  }
  // A later request in the same frame overwrites this one, so the last known scene asked for is
  // the one loaded.
  pendingScene_ = key;
  return true;
}

// An immediate load is not recorded in sceneRequests_; one deferred to LoadScene is.
bool World::LoadSceneNow(std::string_view name) {
  // Inside a frame the objects being visited must not go at once: load at its end.
  if (stepping_) return LoadScene(name);
  std::string key = Lower(name);
  if (!scenes_.count(key)) {
    LogWarning("no scene named \"" + std::string(name) + "\" is registered");
    return false;
  }
  ApplySceneLoad(key);
  return true;
}

// The old objects are gone, with their OnDestroy calls made, before the builder runs, so it cannot
// find them by name. Systems hear SceneUnloaded between the two, except on the first load, when no
// scene was active.
void World::ApplySceneLoad(const std::string& key) {
  std::vector<GameObject*> leaving;
  for (auto& r : roots_)
    if (!r->surviveSceneLoads_) leaving.push_back(r.get());
  for (GameObject* o : leaving) Destroy(o);
  ProcessRemovals();
  if (!activeScene_.empty())
    for (FrameSystem* s : systems_) s->SceneUnloaded(*this);
  activeScene_ = sceneNames_[key];
  SceneBuilder builder = scenes_[key];  // a copy: the builder may register scenes
  // Declared last, so it ends first: the new components wake after the builder has returned, with
  // activeScene_ already naming the new scene.
  AwakeBatch batch(*this);
  builder(*this);
}

// ---------------------------------------------------------------- the frame

void World::Step(double rawDeltaSeconds) {
  if (rawDeltaSeconds < 0) rawDeltaSeconds = 0;
  time_.rawDelta = rawDeltaSeconds;
  // Game time moves by the clamped value: with the default limit of a third of a second, a frame
  // that took 2 seconds advances the game by only a third, while rawDelta keeps the 2.
  time_.deltaTime = static_cast<float>(std::min(rawDeltaSeconds, double(maxDeltaTime_)));
  time_.time += time_.deltaTime;
  time_.frameCount += 1;
  stepping_ = true;

  // 0. the clock
  for (FrameSystem* s : systems_) s->FrameStart(*this);
  // 1. input
  input_.BeginFrame(time_.start());
  if (inputSource_) inputSource_->Sample(time_.frameCount, time_.time, input_);
  // 2. start
  RunStarts();
  // 3. update
  RunUpdates();
  // 4. routines, then delayed calls
  RunRoutines();
  RunInvokes();
  // 5. physics and trigger events
  for (FrameSystem* s : systems_) s->PhysicsStep(*this);
  // 6. removals, then a pending scene load
  ProcessRemovals();
  if (!pendingScene_.empty()) {
    // The request is taken out before the load, so a LoadScene made by the builder or by an Awake
    // stays pending for the next frame instead of being wiped.
    std::string key = std::move(pendingScene_);
    pendingScene_.clear();
    ApplySceneLoad(key);
    // Drawn in this frame as built, not left out of it: an empty frame between two scenes
    // is a black one on the screen.
    MergeNewLive();
  }
  stepping_ = false;
  // 7. render
  for (FrameSystem* s : systems_) s->Render(*this);
}

// The list does not grow during the loop, as components that go live meanwhile land in newLive_.
void World::RunStarts() {
  MergeNewLive();
  for (size_t i = 0; i < live_.size(); ++i) {
    Component* c = live_[i];
    if (c->live_ && !c->started_) {
      c->started_ = true;
      c->Start();
    }
  }
}

void World::RunUpdates() {
  MergeNewLive();
  for (size_t i = 0; i < live_.size(); ++i) {
    Component* c = live_[i];
    // A component created during the start step is merged just above but has not started. It is
    // passed over here, and gets its Start and first Update in the next frame.
    if (c->live_ && c->started_) c->Update();
  }
}

// Takes over the coroutine and runs it to its first wait right here, inside the caller. One that
// finishes without waiting is destroyed and never listed. The others resume in the next frame at
// the earliest, even if their wait is shorter.
void World::StartRoutine(Component& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return;
  if (!owner.owner_->activeInHierarchy()) {
    LogWarning(std::string("a routine of ") + owner.TypeName() + " on inactive object \"" +
               owner.gameObject().name() + "\" was not started");
    h.destroy();
    return;
  }
  h.promise().world = this;
  h.promise().minFrame = time_.frameCount + 1;
  h.resume();
  if (h.done()) {
    h.destroy();
    return;
  }
  routines_.push_back({&owner, h});
}

void World::StopRoutines(Component& owner) {
  // Entries are only marked here: the routine being resumed may be the one stopping
  // itself, and its frame must not be destroyed under it.
  for (auto& e : routines_)
    if (e.owner == &owner) e.owner = nullptr;
}

void World::RunRoutines() {
  size_t count = routines_.size();  // routines started during this pass wait their turn
  for (size_t i = 0; i < count; ++i) {
    if (!routines_[i].owner || routines_[i].held) continue;
    // The handle is copied and the entry is reached by index again afterwards, because a resumed
    // routine may start others and make the vector move.
    Routine::Handle h = routines_[i].handle;
    auto& p = h.promise();
    if (time_.frameCount < p.minFrame || time_.time + kTimeEpsilon < p.wakeTime) continue;
    h.resume();
    if (h.done()) routines_[i].owner = nullptr;
  }
  // Finished and stopped routines are destroyed only after the pass, so the indices hold during it
  // and no routine is destroyed while it runs.
  std::erase_if(routines_, [](RoutineEntry& e) {
    if (e.owner) return false;
    e.handle.destroy();
    return true;
  });
}

// Stopped routines and cancelled calls stay listed until the next sweep, so they are left out
// here.
double World::NextDueTime() const {
  double due = std::numeric_limits<double>::infinity();
  for (const RoutineEntry& r : routines_)
    if (r.owner) due = std::min(due, r.handle.promise().wakeTime);
  for (const InvokeEntry& e : invokes_)
    if (!e.cancelled) due = std::min(due, e.due);
  return due;
}

// The name is checked now but looked up again when the call fires, so a method registered anew in
// between is the one that runs. With a delay of 0 or less, a call scheduled from Update still
// fires in the same frame.
void World::ScheduleInvoke(Component& owner, std::string_view name, double delay, double period) {
  if (!owner.FindMethod(name)) {
    LogWarning(std::string(owner.TypeName()) + " on \"" + owner.gameObject().name() +
               "\" has no method named \"" + std::string(name) + "\" to call");
    return;
  }
  invokes_.push_back({&owner, std::string(name), time_.time + std::max(0.0, delay), period});
}

// Entries are only marked, since a method called by RunInvokes may cancel calls while that loop is
// walking the list.
void World::CancelInvokes(Component& owner, std::string_view name, bool all) {
  for (auto& e : invokes_)
    if (e.owner == &owner && (all || e.name == name)) e.cancelled = true;
}

// A one-time call is marked cancelled before its method runs, so inside that method this gives
// false unless the call was scheduled again.
bool World::HasInvoke(const Component& owner, std::string_view name) const {
  for (auto& e : invokes_)
    if (e.owner == &owner && !e.cancelled && e.name == name) return true;
  return false;
}

// Holds only the timers that exist now; those started afterwards run as usual until the next hold.
void World::HoldTimers(Component& owner) {
  for (auto& e : routines_)
    if (e.owner == &owner) e.held = true;
  for (auto& e : invokes_)
    if (e.owner == &owner && !e.cancelled) e.held = true;
}

// Moving the due times by the length of the hold keeps the remaining wait. A call due at 5 and
// held at time 3 has 2 seconds left; released at 7 with heldSeconds 4, it becomes due at 9. A
// negative or non-finite length moves nothing.
void World::ReleaseTimers(Component& owner, double heldSeconds) {
  const double later = std::isfinite(heldSeconds) && heldSeconds > 0 ? heldSeconds : 0;
  for (auto& e : routines_) {
    if (e.owner != &owner || !e.held) continue;
    e.held = false;
    e.handle.promise().wakeTime += later;
  }
  for (auto& e : invokes_) {
    if (e.owner != &owner || !e.held) continue;
    e.held = false;
    e.due += later;
  }
}

void World::RunInvokes() {
  // Calls scheduled by the methods below lie past this count and wait for the next frame, so a
  // method that schedules itself with no delay cannot loop forever.
  size_t count = invokes_.size();
  for (size_t i = 0; i < count; ++i) {
    InvokeEntry& e = invokes_[i];
    if (e.cancelled || e.held || e.lastFrame == time_.frameCount) continue;
    if (time_.time + kTimeEpsilon < e.due) continue;
    e.lastFrame = time_.frameCount;
    if (e.period < 0) {
      e.cancelled = true;
    } else {
      // A late repeat does not pile up. Due at 1.0 with a period of 0.1 but reached at 1.35, it
      // fires once and is next due at 1.35, not at 1.1.
      e.due = std::max(e.due + e.period, time_.time);
    }
    // The entry must not be used once the method is called, as scheduling from it may move the
    // vector; the owner and the method are fetched first.
    Component* owner = e.owner;
    const std::function<void()>* m = owner->FindMethod(e.name);
    if (m) {
      std::function<void()> call = *m;  // the method may re-register or schedule
      call();
    }
  }
  std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled; });
}

// ---------------------------------------------------------------- removal

void World::CallOnDestroy(GameObject& o) {
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.destroyed_) continue;
    if (c.live_) {
      c.live_ = false;
      liveHasHoles_ = true;
      c.OnDisable();
    }
    c.destroyed_ = true;
    if (c.awoken_) c.OnDestroy();
    StopRoutines(c);
    CancelInvokes(c, {}, true);
  }
  for (size_t i = 0; i < o.children_.size(); ++i) CallOnDestroy(*o.children_[i]);
}

void World::ProcessRemovals() {
  // An OnDestroy may destroy further objects; they go to the emptied queue and are handled by
  // another round of this loop.
  while (!pendingDestroy_.empty()) {
    auto batch = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (auto& ref : batch)
      if (GameObject* o = ref.get()) CallOnDestroy(*o);
    // Forget the components about to die before their memory goes.
    std::erase_if(live_, [this](Component* c) {
      if (!c->destroyed_) return false;
      c->inLiveList_ = false;
      NotifyVisitList(*c, false);
      return true;
    });
    // These were not yet merged, so systems never heard them join and are not told that they
    // leave.
    std::erase_if(newLive_, [](Component* c) { return c->destroyed_; });
    std::erase_if(routines_, [](RoutineEntry& e) {
      if (e.owner) return false;
      e.handle.destroy();
      return true;
    });
    std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled; });
    for (auto& ref : batch) {
      GameObject* o = ref.get();
      if (!o) continue;  // went with an ancestor
      auto& list = o->parent_ ? o->parent_->children_ : roots_;
      auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == o; });
      if (it != list.end()) list.erase(it);
    }
  }
  // What is left to sweep are components that were disabled or deactivated but still exist.
  // Clearing inLiveList_ lets them join the list again when they are next enabled.
  if (liveHasHoles_) {
    liveHasHoles_ = false;
    std::erase_if(live_, [this](Component* c) {
      if (c->live_) return false;
      c->inLiveList_ = false;
      NotifyVisitList(*c, false);
      return true;
    });
  }
}

// Adding a system twice has no effect. Components still in newLive_ are not reported here, as the
// next merge announces them to every system, this one included. The world keeps a plain pointer,
// so a system must be removed before it is deleted.
void World::AddSystem(FrameSystem* system) {
  if (std::find(systems_.begin(), systems_.end(), system) != systems_.end()) return;
  systems_.push_back(system);
  for (Component* c : live_) system->VisitListChanged(*c, true);
}

// The system leaves the list first and is then told that each listed component has left, which
// lets it empty its own records.
void World::RemoveSystem(FrameSystem* system) {
  if (std::find(systems_.begin(), systems_.end(), system) == systems_.end()) return;
  std::erase(systems_, system);
  for (Component* c : live_) system->VisitListChanged(*c, false);
}

void World::WarmUp(bool behindCover) {
  for (FrameSystem* s : systems_) s->WarmUp(*this, behindCover);
}

int World::WarmingUp() const {
  int left = 0;
  for (const FrameSystem* s : systems_) left += s->WarmingUp();
  return left;
}

void World::WarmUpPicture(const Component& drawable, const std::string& picture) {
  for (FrameSystem* s : systems_) s->WarmUpPicture(*this, drawable, picture);
}

void World::ReleasePicture(const std::string& picture) {
  for (FrameSystem* s : systems_) s->ReleasePicture(*this, picture);
}

}  // namespace zb
