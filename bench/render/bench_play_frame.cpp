// A play frame (update, trigger contacts, render system on the null target) on a long map
// against a short one. The map is laid from the piece templates the way the track builder
// lays it: a corner node, then a straight, turning 45 degrees left and right in turn,
// under MAP/Conner and MAP/Line. A ball with a trail and a spark stream runs along it with
// the camera on it, and a HUD (bar, three stars, a verdict text that changes now and then)
// sits on a UI layer.
//
// Two shapes of the map:
//   window: as a map is saved and played, only the pieces near the ball are active (ten
//           nodes and eleven straights ahead; the ones behind switch off);
//   all:    every piece active (the authoring scene, or a map before its finishing pass).
// Compare the frame of 2,000 nodes with the frame of 100 nodes: in the window shape (a play
// frame) the aim is at most 1.2 times; with every piece on, every live piece is still placed
// and tested against the view each frame, so that frame grows with the map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/particle_effect.h"
#include "platform/physics/physics_system.h"
#include "platform/platform_room.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/sprite.h"
#include "platform/templates.h"
#include "platform/text_mesh.h"
#include "platform/trail.h"
#include "platform/ui_layer.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr float kStraight = 640;  // length of every straight, world units
constexpr float kSpeed = 420;     // ball speed, units per second
constexpr double kDt = 1.0 / 60;

// Moves the ball along the laid path and keeps the camera on it; in the window shape it
// switches pieces on ahead of the ball and off behind it, as the play scene does.
class RunAlong : public Component {
  ZB_COMPONENT(RunAlong)
 public:
  std::vector<Vec3> path;  // corner centres in order
  GameObject* conner = nullptr;
  GameObject* line = nullptr;
  GameObject* camera = nullptr;
  TextMesh* verdict = nullptr;
  bool window = false;
  float travelled = 0;
  int node = 0;
  int frames = 0;

  void Update() override {
    travelled += kSpeed * deltaTime();
    int next = static_cast<int>(travelled / kStraight);
    if (next + 1 >= static_cast<int>(path.size())) {
      travelled = 0;
      next = 0;
    }
    if (next != node) Passed(next);
    float t = travelled / kStraight - static_cast<float>(next);
    Vec3 at = Lerp(path[next], path[next + 1], t);
    gameObject().SetPosition(at);
    camera->SetPosition({at.x, at.y, -10});
    if (++frames % 40 == 0) verdict->SetText("PERFECT x" + std::to_string(frames / 40 % 50));
  }

 private:
  void Passed(int next) {
    if (window) {
      auto set = [](GameObject* folder, int i, bool on) {
        if (GameObject* o = folder->GetChild(i)) o->SetActive(on);
      };
      if (next == 0) {  // back to the start: the saved window again
        for (int i = 0; i < conner->childCount(); ++i) set(conner, i, i < 10);
        for (int i = 0; i < line->childCount(); ++i) set(line, i, i < 11);
      } else {
        set(conner, next + 9, true);
        set(line, next + 10, true);
        set(conner, next - 2, false);
        set(line, next - 2, false);
      }
    }
    node = next;
  }
};

struct PlayFrame {
  PhysicsSystem physics;
  std::unique_ptr<gfx::Renderer> renderer;
  std::unique_ptr<RenderSystem> render;
  World world;

  PlayFrame(int nodes, bool window) {
    RegisterPlatformComponents();
    gfx::RenderSettings settings;
    settings.assetsDir = ZIGBEAT_TEST_ASSETS;
    renderer = gfx::Renderer::OpenNull(settings);
    render = std::make_unique<RenderSystem>(*renderer);
    world.AddSystem(&physics);
    world.AddSystem(render.get());

    TemplateLibrary lib(ZIGBEAT_TEST_ASSETS);
    auto left = lib.Load("templates/LineConnerL");
    auto right = lib.Load("templates/LineConnerR");
    auto straight = lib.Load("templates/LineCenter");

    World::AwakeBatch batch(world);
    GameObject* map = world.CreateObject("MAP");
    GameObject* conner = world.CreateObject("Conner", map);
    GameObject* line = world.CreateObject("Line", map);
    std::vector<Vec3> path;
    Vec3 at{0, 0, 0};
    float heading = 45;
    for (int i = 0; i < nodes; ++i) {
      GameObject* node = TemplateLibrary::Instantiate(world, *(i % 2 ? right : left), conner);
      node->SetName(std::to_string(i));
      node->SetLocalPosition({at.x, at.y, -1});
      node->SetLocalEulerAngles({0, 0, heading});
      // The finishing pass keeps the labels of the first nodes only; the markers went.
      while (node->childCount() > 0 && i >= 3) {
        world.Destroy(node->GetChild(0));
        node->GetChild(0)->SetParent(nullptr);
      }
      if (GameObject* label = node->FindChild("Label"))
        label->GetComponent<TextMesh>()->SetText("TAP");
      path.push_back(at);
      GameObject* piece = TemplateLibrary::Instantiate(world, *straight, line);
      piece->SetName(std::to_string(i));
      piece->SetLocalPosition({at.x, at.y, 1});
      piece->SetLocalEulerAngles({0, 0, heading});
      auto* tiled = piece->GetComponent<TiledSprite>();
      tiled->SetDimensions({160, kStraight});
      tiled->CreateBoxCollider();
      at = at + HeadingDirection(heading) * kStraight;
      heading = -heading;
    }
    path.push_back(at);
    if (window) {
      for (int i = 10; i < conner->childCount(); ++i) conner->GetChild(i)->SetActive(false);
      for (int i = 11; i < line->childCount(); ++i) line->GetChild(i)->SetActive(false);
    }

    GameObject* eye = world.CreateObject("Main Camera");
    eye->AddComponent<Camera>()->zoom = 1.5f;

    GameObject* ball = world.CreateObject("Ball");
    auto* ballSprite = ball->AddComponent<Sprite>();
    ballSprite->picture = "ball";
    ballSprite->size = {60, 60};
    auto* box = ball->AddComponent<BoxCollider>();
    box->moving = true;
    box->SetSize({40, 40});
    GameObject* tail = world.CreateObject("Trail", ball);
    tail->AddComponent<Trail>()->time = 0.4f;
    auto* sparks = world.CreateObject("Sparks", ball)->AddComponent<ParticleEffect>();
    sparks->rate = 30;
    sparks->burstCount = 0;
    sparks->playOnAwake = true;

    GameObject* hud = world.CreateObject("Canvas");
    hud->AddComponent<UiLayer>();
    GameObject* barObject = world.CreateObject("TimeLineOn", hud);
    barObject->SetLocalPosition({0, 560, 0});
    auto* bar = barObject->AddComponent<ClippedSprite>();
    bar->picture = "bar_fill";
    bar->size = {480, 24};
    for (int i = 0; i < 3; ++i) {
      GameObject* star = world.CreateObject("Star", hud);
      star->SetLocalPosition({-60.0f + 60.0f * static_cast<float>(i), 600, 0});
      auto* s = star->AddComponent<Sprite>();
      s->picture = "dot";
      s->size = {40, 40};
    }
    GameObject* textObject = world.CreateObject("StatusTap", hud);
    textObject->SetLocalPosition({0, 300, 0});
    auto* verdict = textObject->AddComponent<TextMesh>();
    verdict->SetText("PERFECT x1");

    auto* runner = ball->AddComponent<RunAlong>();
    runner->path = std::move(path);
    runner->conner = conner;
    runner->line = line;
    runner->camera = eye;
    runner->verdict = verdict;
    runner->window = window;
  }
};

void BM_PlayFrame(benchmark::State& state) {
  auto frame = std::make_unique<PlayFrame>(static_cast<int>(state.range(0)), state.range(1) == 0);
  for (int i = 0; i < 120; ++i) frame->world.Step(kDt);  // started, caches warm
  for (auto _ : state) frame->world.Step(kDt);
  state.counters["submitted"] = frame->renderer->stats().submitted;
  state.counters["drawn"] = frame->renderer->stats().drawn;
}
BENCHMARK(BM_PlayFrame)
    ->ArgNames({"nodes", "all_on"})
    ->Args({100, 0})
    ->Args({2000, 0})
    ->Args({100, 1})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zb
