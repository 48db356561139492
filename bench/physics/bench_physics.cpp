// The physics step with one moving trigger (the ball) running along a line of static
// ones (track pieces): its cost must not grow with the number of pieces far away.
// Compare BM_PhysicsStep/20 with BM_PhysicsStep/2000 (the ratio should stay under 1.5).
#include <benchmark/benchmark.h>

#include "platform/collider.h"
#include "platform/physics/physics_system.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr float kSpacing = 400;  // between piece centres, world units

struct Track {
  PhysicsSystem physics;
  World world;
  GameObject* ball = nullptr;
  float length = 0;

  explicit Track(int pieces) {
    world.AddSystem(&physics);
    for (int i = 0; i < pieces; ++i) {
      GameObject* piece = world.CreateObject("piece");
      piece->SetLocalPosition({kSpacing * static_cast<float>(i), 0, 0});
      piece->AddComponent<BoxCollider>()->SetSize({240, 160});
    }
    ball = world.CreateObject("ball");
    auto* box = ball->AddComponent<BoxCollider>();
    box->moving = true;
    box->SetSize({20, 20});
    length = kSpacing * static_cast<float>(pieces);
    physics.PhysicsStep(world);
  }
};

// The physics step alone (frame step 5): the world's own loops over its components are
// not the backend's to pay for.
void BM_PhysicsStep(benchmark::State& state) {
  Track track(static_cast<int>(state.range(0)));
  float x = 0;
  for (auto _ : state) {
    x += 7;  // a ball at 420 units per second, 60 frames per second
    if (x > track.length) x = 0;
    track.ball->SetPosition({x, 0, 0});
    track.physics.PhysicsStep(track.world);
  }
  state.counters["bodies"] = track.physics.BodyCount();
}
BENCHMARK(BM_PhysicsStep)->Arg(20)->Arg(2000);

// The track builder's query: which pieces contain a point.
void BM_CollidersAt(benchmark::State& state) {
  Track track(static_cast<int>(state.range(0)));
  float x = 0;
  size_t found = 0;
  for (auto _ : state) {
    x += 13;
    if (x > track.length) x = 0;
    found += track.physics.CollidersAt({x, 10}).size();
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_CollidersAt)->Arg(20)->Arg(2000);

}  // namespace
}  // namespace zb
