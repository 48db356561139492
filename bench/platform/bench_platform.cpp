// The frame's cost with many inactive objects, and template load and copy.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/platform_room.h"
#include "platform/sprite.h"
#include "platform/templates.h"
#include "platform/world.h"

namespace zb {
namespace {

// Gives an object some work in each update: its angle changes by one, so its transform is written
// every time.
class Spinner : public Component {
  ZB_COMPONENT(Spinner)
 public:
  void Update() override {
    auto& o = gameObject();
    o.SetLocalEulerAngles({0, 0, o.localEulerAngles().z + 1});
  }
};

// The inactive objects carry a Spinner as well, so they would add update work if the frame did not
// pass over them.
void BuildWorld(World& world, int updating, int inactive) {
  for (int i = 0; i < updating; ++i) world.CreateObject("u")->AddComponent<Spinner>();
  GameObject* folder = world.CreateObject("inactive");
  for (int i = 0; i < inactive; ++i) {
    GameObject* o = world.CreateObject("piece", folder);
    o->AddComponent<Spinner>();
    o->AddComponent<Sprite>();
    o->SetActive(false);
  }
  // One frame is run here so that first-frame work stays out of the timed loop.
  world.Step(1.0 / 60);
}

// 100 updating objects alone, and with 10,000 inactive ones beside them: the two
// figures should be close (inactive objects cost next to nothing).
void BM_FrameStep(benchmark::State& state) {
  World world;
  // The 100 updating objects are the same in both runs, so any difference comes from the inactive
  // ones.
  BuildWorld(world, 100, static_cast<int>(state.range(0)));
  for (auto _ : state) world.Step(1.0 / 60);
}
BENCHMARK(BM_FrameStep)->Arg(0)->Arg(10000);

// Saves a template of `objects` objects in all: the root, one folder and objects - 2 sprites, so
// 4000 gives 3998 sprites. The caller removes the returned folder.
std::filesystem::path WriteBigTemplate(int objects) {
  RegisterPlatformComponents();
  World world;
  GameObject* root = world.CreateObject("Map");
  GameObject* folder = world.CreateObject("Line", root);
  for (int i = 0; i < objects - 2; ++i) {
    GameObject* o = world.CreateObject(std::to_string(i), folder);
    o->SetLocalPosition({float(i), float(i) * 2, 1});
    auto* s = o->AddComponent<TiledSprite>();
    s->picture = "line_straight";
    s->dimensions = {160, 300};
  }
  auto dir = std::filesystem::temp_directory_path() / "zb-bench-templates";
  TemplateLibrary lib(dir);
  lib.Save(*root, "Maps/big");
  return dir;
}

void BM_TemplateLoadAndCopy4000(benchmark::State& state) {
  auto dir = WriteBigTemplate(4000);
  for (auto _ : state) {
    // A new library for each pass keeps an earlier pass's loaded template from being reused.
    TemplateLibrary lib(dir);
    World world;
    auto tpl = lib.Load("Maps/big");
    GameObject* copy = TemplateLibrary::Instantiate(world, *tpl);
    benchmark::DoNotOptimize(copy);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TemplateLoadAndCopy4000)->Unit(benchmark::kMillisecond);

// The template is loaded once before the loop, so set against BM_TemplateLoadAndCopy4000 this
// shows what the loading adds.
void BM_TemplateCopy4000(benchmark::State& state) {
  auto dir = WriteBigTemplate(4000);
  TemplateLibrary lib(dir);
  auto tpl = lib.Load("Maps/big");
  for (auto _ : state) {
    // A new world for each pass keeps copies from piling up; building and destroying it is part of
    // the time.
    World world;
    benchmark::DoNotOptimize(TemplateLibrary::Instantiate(world, *tpl));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TemplateCopy4000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zb
