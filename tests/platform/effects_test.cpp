// The effect components: particle bursts from their template values, trails that fade
// behind a moving object, and sprite animators stepping their frames.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/particle_effect.h"
#include "platform/platform_room.h"
#include "platform/sprite.h"
#include "platform/sprite_animator.h"
#include "platform/templates.h"
#include "platform/trail.h"
#include "platform/world.h"

namespace zb {
namespace {

TEST(ParticleEffectTest, BurstEmitsItsCountAtTheObjectAndDiesOut) {
  World world;
  GameObject* o = world.CreateObject("burst");
  o->SetPosition({100, -50, 0});
  auto* fx = o->AddComponent<ParticleEffect>();
  fx->burstCount = 12;
  fx->life = {0.2f, 0.3f};
  fx->speed = {100, 100};
  fx->drag = 0;
  world.Step(1.0 / 60);
  EXPECT_TRUE(fx->particles().empty());  // nothing until played
  fx->Play();
  ASSERT_EQ(fx->particles().size(), 12u);
  for (auto& p : fx->particles()) EXPECT_EQ(p.position, (Vec3{100, -50, 0}));
  world.Step(0.1);
  for (auto& p : fx->particles())
    EXPECT_NEAR((p.position - Vec3{100, -50, 0}).Length(), 10, 0.01);  // 100 u/s for 0.1 s
  for (int i = 0; i < 4; ++i) world.Step(0.1);
  EXPECT_TRUE(fx->particles().empty());
  EXPECT_FALSE(fx->isAlive());
}

TEST(ParticleEffectTest, StreamEmitsAtItsRateUntilStopped) {
  World world;
  auto* fx = world.CreateObject("stream")->AddComponent<ParticleEffect>();
  fx->burstCount = 0;
  fx->rate = 60;
  fx->life = {10, 10};
  world.Step(1.0 / 60);
  fx->Play();
  for (int i = 0; i < 30; ++i) world.Step(1.0 / 60);
  EXPECT_NEAR(double(fx->particles().size()), 30, 1);
  fx->Stop();
  size_t before = fx->particles().size();
  for (int i = 0; i < 10; ++i) world.Step(1.0 / 60);
  EXPECT_EQ(fx->particles().size(), before);
}

// A template asking for absurd numbers of particles gets a working effect of capped size
// and one line naming the object.
TEST(ParticleEffectTest, AbsurdCountsFromATemplateAreCappedWithOneLine) {
  RegisterPlatformComponents();
  auto tpl = TemplateLibrary::Parse(R"({"name": "Sparks", "components": [
      {"type": "ParticleEffect", "burstCount": 2000000, "rate": 1e30, "life": [100, 100],
       "playOnAwake": true}]})",
                                    "sparks.json");
  ASSERT_TRUE(tpl);
  World world;
  LogCapture log;
  GameObject* o = TemplateLibrary::Instantiate(world, *tpl);
  auto* fx = o->GetComponent<ParticleEffect>();
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("\"Sparks\"")) << log.text();
  EXPECT_EQ(fx->particles().size(), 10000u);
  for (int i = 0; i < 10; ++i) world.Step(0.5);
  EXPECT_LE(fx->particles().size(), 20000u) << "live particles stay bounded";
  EXPECT_GT(fx->particles().size(), 10000u) << "the stream still runs";
  EXPECT_EQ(log.lines(), 1);
}

TEST(TrailTest, KeepsTheRecentPathAndForgetsOlderPoints) {
  World world;
  GameObject* dot = world.CreateObject("dot");
  auto* trail = dot->AddComponent<Trail>();
  trail->time = 0.1f;
  for (int i = 0; i < 20; ++i) {
    dot->SetPosition({float(i) * 10, 0, 0});
    world.Step(0.02);
  }
  // Only the points of the last 0.1 s stay: about five frames of 0.02 s.
  ASSERT_FALSE(trail->points().empty());
  EXPECT_LE(trail->points().size(), 6u);
  EXPECT_EQ(trail->points().back().position, (Vec3{190, 0, 0}));
  dot->SetActive(false);
  dot->SetActive(true);  // a re-enabled trail starts afresh
  EXPECT_TRUE(trail->points().empty());
}

// Frames of 1/16 s (exact in binary) against a life of 0.25 s: a point exactly 0.25 s old
// stays, older ones go, all of them in the frame they pass their time, however many.
TEST(TrailTest, ForgetsEveryFadedPointInTheFrameItFadesAndKeepsTheRestInOrder) {
  World world;
  GameObject* dot = world.CreateObject("dot");
  auto* trail = dot->AddComponent<Trail>();
  trail->time = 0.25f;
  constexpr double kFrame = 1.0 / 16;
  for (int i = 1; i <= 10; ++i) {
    dot->SetPosition({float(i) * 10, 0, 0});
    world.Step(kFrame);
  }
  // Born at frames 1 ... 10 (the time at a frame's end); at 10/16 s those of frames 6 ... 10
  // are at most 0.25 s old.
  ASSERT_EQ(trail->points().size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(trail->points()[k].position, (Vec3{float(k + 6) * 10, 0, 0}));
    EXPECT_DOUBLE_EQ(trail->points()[k].born, double(k + 6) * kFrame);
  }
  // Standing still adds nothing; one long frame fades every old point at once, and the
  // next frame starts the trail again where the dot stands.
  world.Step(0.3);
  EXPECT_TRUE(trail->points().empty());
  world.Step(kFrame);
  ASSERT_EQ(trail->points().size(), 1u);
  EXPECT_EQ(trail->points()[0].position, (Vec3{100, 0, 0}));
}

TEST(SpriteAnimatorTest, StepsTheFramesOfTheClipAndStops) {
  World world;
  GameObject* o = world.CreateObject("char");
  auto* sprite = o->AddComponent<Sprite>();
  sprite->picture = "idle";
  auto* anim = o->AddComponent<SpriteAnimator>();
  anim->clips = {"spin:a,b,c", "blink:x"};
  anim->framesPerSecond = 10;
  world.Step(0.05);
  EXPECT_EQ(sprite->picture, "idle");  // nothing until played
  anim->Play("spin");
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    world.Step(0.1);
    seen.push_back(sprite->picture);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "c", "a", "b"}));
  anim->Stop();
  world.Step(0.1);
  EXPECT_EQ(sprite->picture, "b");
  EXPECT_FALSE(anim->isPlaying());
}

}  // namespace
}  // namespace zb
