#pragma once
// World: the running game. It owns the objects of the current scene and the ones that
// survive scene loads, and runs the frame.
//
// One frame (Step), always in this order:
//   0. clock     — the frame's time moves on; systems hear of it (FrameStart)
//   1. input     — the input source fills this frame's Input
//   2. start     — Start() of every component that has not started yet
//   3. update    — Update() of every active, enabled component, in creation order
//   4. routines  — resume routines whose wait is over, then fire delayed calls now due
//   5. physics   — systems step trigger contacts and deliver begin/end events
//   6. removal   — objects destroyed this frame go (OnDestroy), then a pending scene load
//                  (its objects join the frame's visit list at once: the frame draws them)
//   7. render    — systems draw the frame
// Objects destroyed during a frame keep their place among their siblings, and their
// components keep running this frame's remaining steps, until step 6.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/random.h"
#include "platform/routine.h"
#include "platform/run_parameters.h"
#include "platform/services.h"

namespace zb {

// A frame covers the game time (time - deltaTime, time]: what happened in it (a press, a
// song's progress) is placed at its moment within that span.
struct FrameTime {
  double time = 0;         // game time at the end of this frame's span, seconds
  float deltaTime = 0;     // duration of this frame (clamped to maxDeltaTime)
  double rawDelta = 0;     // measured duration before clamping
  int64_t frameCount = 0;  // index of the current frame (0 before the first)
  // Game time at the start of this frame's span.
  double start() const { return time - deltaTime; }
};

// A frame-loop hook: the physics and render backends plug in here.
class FrameSystem {
 public:
  virtual ~FrameSystem() = default;
  // The frame's time has moved on (World::time() holds the new frame), before its input.
  virtual void FrameStart(World&) {}
  virtual void PhysicsStep(World&) {}
  virtual void Render(World&) {}
  // A collider became enabled (its object active) or disabled (deactivated, destroyed).
  virtual void ColliderChanged(Collider&, bool /*enabled*/) {}
  // A component joined the frame's visit list (the frame reaches it from now on) or left it
  // (disabled, deactivated or destroyed; always before its memory goes). A system added to
  // a world hears of every component already on the list, and one removed hears each leave,
  // so a system can keep its own list of the components it cares about.
  virtual void VisitListChanged(Component&, bool /*joined*/) {}
  // The objects of the scene that was showing are gone (a scene load, before the next
  // scene is built): what only they used can be let go.
  virtual void SceneUnloaded(World&) {}
  // Make ready, ahead of the frames that need them, what the current objects (active or
  // not) will use: a scene's loading frames call World::WarmUp. `behindCover`: the scene's
  // loading cover hides the rest, so frames may leave out what is not ready yet.
  virtual void WarmUp(World&, bool /*behindCover*/) {}
  // What a WarmUp asked for and is still being made (pictures rasterised or uploaded).
  virtual int WarmingUp() const { return 0; }
  // The same for one drawable as it would be if it showed `picture` (a picture it switches
  // to later: the next background, an animation's frames).
  virtual void WarmUpPicture(World&, const Component& /*drawable*/,
                             const std::string& /*picture*/) {}
  // A picture the scene stopped showing (the background it changed from): what was made
  // for it can go; showing it again makes it again.
  virtual void ReleasePicture(World&, const std::string& /*picture*/) {}
};

// Scenes: a scene is a function that builds its objects, registered by name. Lookup
// ignores letter case ("GamePlay" and "Gameplay" are one scene).
using SceneBuilder = std::function<void(World&)>;

struct SceneRequest {
  int64_t frame;
  std::string name;
  bool found;
};

class World {
 public:
  explicit World(Services services = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- objects ---
  // Creates an object (a root when parent is null). Components added to it while a
  // scene or template is being built wake together once it is complete.
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // Removes the object and everything below it at the end of the frame.
  void Destroy(GameObject* object);
  // Marks the object's root to survive scene loads.
  void SurviveSceneLoads(GameObject* object);
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  // The first object of that name, searching roots then their subtrees (depth first).
  GameObject* Find(std::string_view name) const;
  size_t objectCount() const { return objectCount_; }

  // Defers Awake of components added while it lives until it ends, so that a builder
  // can wire fields first. Nests.
  class AwakeBatch {
   public:
    explicit AwakeBatch(World& w);
    ~AwakeBatch();
    AwakeBatch(const AwakeBatch&) = delete;
    AwakeBatch& operator=(const AwakeBatch&) = delete;

   private:
    World& world_;
  };

  // --- scenes ---
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(std::string_view name) const;
  // Asks for a scene load at the end of this frame. An unknown name logs one line and
  // changes nothing. Every request is recorded (sceneRequests) for tests and tools.
  bool LoadScene(std::string_view name);
  // Loads a scene now (start-up, tests): replaces every object not marked to survive.
  // Called during a frame it waits for the frame's end, as LoadScene does.
  bool LoadSceneNow(std::string_view name);
  const std::string& activeScene() const { return activeScene_; }
  const std::vector<SceneRequest>& sceneRequests() const { return sceneRequests_; }

  // --- the frame ---
  // Runs one frame that lasted rawDeltaSeconds (clamped to maxDeltaTime).
  void Step(double rawDeltaSeconds);
  const FrameTime& time() const { return time_; }
  // The earliest game time at which a routine's wait ends or a delayed call comes due: the
  // frame time a loop at rest must reach to keep them on time. Infinity when none waits.
  double NextDueTime() const;
  float maxDeltaTime() const { return maxDeltaTime_; }
  void SetMaxDeltaTime(float seconds) { maxDeltaTime_ = seconds; }

  const Input& input() const { return input_; }
  Input& mutableInput() { return input_; }
  void SetInputSource(InputSource* source) { inputSource_ = source; }
  InputSource* inputSource() const { return inputSource_; }

  Random& random() { return random_; }
  Services& services() { return services_; }
  const Services& services() const { return services_; }
  // What this run was asked for: read by the game, set by the app before the first scene.
  const RunParameters& run() const { return run_; }
  void SetRun(RunParameters run) { run_ = std::move(run); }

  void AddSystem(FrameSystem* system);
  void RemoveSystem(FrameSystem* system);
  // Asks every system to make ready what the current objects will need (pictures
  // rasterised and uploaded, texts laid out), so that the frame that first shows them does
  // no such work. `behindCover`: a loading cover hides the scene, and frames leave out what
  // is not ready rather than wait for it (the scene waits for WarmingUp() to reach 0).
  void WarmUp(bool behindCover = false);
  // How much of what WarmUp asked for is still being made (0: all is ready).
  int WarmingUp() const;
  // Asks the same for a drawable (a Sprite) as if it showed `picture`.
  void WarmUpPicture(const Component& drawable, const std::string& picture);
  // Tells every system that `picture` is no longer shown (FrameSystem::ReleasePicture).
  void ReleasePicture(const std::string& picture);

  // Changes whenever an object changes parent or gains a component: what a system worked
  // out from an object's ancestors stays good while this number stays the same.
  uint64_t hierarchyVersion() const { return hierarchyVersion_; }
  // A number never handed out before, for GameObject::PoseInPass.
  uint64_t NewPass() { return ++passCount_; }
  void NotifyCollider(Collider& c, bool enabled) {
    for (FrameSystem* s : systems_) s->ColliderChanged(c, enabled);
  }

  // Visits every live (active and enabled) component in frame order.
  template <class F>
  void ForEachLive(F&& f) const {
    for (Component* c : live_)
      if (c && c->live_) f(*c);
  }

 private:
  friend class GameObject;
  friend class Component;
  friend struct WaitForSeconds;
  friend struct WaitFrameTime;
  friend struct NextFrame;

  struct RoutineEntry {
    Component* owner;
    Routine::Handle handle;
    bool held = false;  // its owner's timers are held (Component::HoldTimers)
  };
  struct InvokeEntry {
    Component* owner;
    std::string name;
    double due;
    double period;  // < 0: once
    int64_t lastFrame = -1;
    bool cancelled = false;
    bool held = false;
  };

  void Wake(Component& c);
  void ComponentLiveChanged(Component& c, bool live);
  void ObjectActivityChanged(GameObject& o, bool active);
  void MergeNewLive();
  void NotifyVisitList(Component& c, bool joined) {
    for (FrameSystem* s : systems_) s->VisitListChanged(c, joined);
  }
  void RunStarts();
  void RunUpdates();
  void RunRoutines();
  void RunInvokes();
  void ProcessRemovals();
  void CallOnDestroy(GameObject& o);
  void ApplySceneLoad(const std::string& key);
  void StartRoutine(Component& owner, Routine routine);
  void StopRoutines(Component& owner);
  void ScheduleInvoke(Component& owner, std::string_view name, double delay, double period);
  void CancelInvokes(Component& owner, std::string_view name, bool all);
  bool HasInvoke(const Component& owner, std::string_view name) const;
  void HoldTimers(Component& owner);
  void ReleaseTimers(Component& owner, double heldSeconds);

  Services services_;
  RunParameters run_;
  FrameTime time_;
  float maxDeltaTime_ = 1.0f / 3.0f;
  Input input_;
  InputSource* inputSource_ = nullptr;
  Random random_;

  std::vector<std::unique_ptr<GameObject>> roots_;
  size_t objectCount_ = 0;
  uint64_t nextObjectId_ = 1;
  uint64_t nextComponentSeq_ = 1;
  int awakeBatchDepth_ = 0;
  std::vector<Ref<Component>> pendingAwake_;

  std::vector<Component*> live_;     // in creation order; entries cleared when not live
  std::vector<Component*> newLive_;  // became live since the last merge
  bool liveHasHoles_ = false;
  std::vector<Ref<GameObject>> pendingDestroy_;

  std::vector<RoutineEntry> routines_;
  std::vector<InvokeEntry> invokes_;

  std::map<std::string, SceneBuilder> scenes_;     // key: lower-case name
  std::map<std::string, std::string> sceneNames_;  // key -> name as registered
  std::string activeScene_;
  std::string pendingScene_;  // lower-case key
  std::vector<SceneRequest> sceneRequests_;

  std::vector<FrameSystem*> systems_;
  uint64_t hierarchyVersion_ = 1;
  uint64_t passCount_ = 0;
  bool tearingDown_ = false;
  bool stepping_ = false;  // inside Step's steps 1 to 6
};

}  // namespace zb
