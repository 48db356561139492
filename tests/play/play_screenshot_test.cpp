// The play scene drawn offscreen mid-game: a judged tap shows its verdict, a burst at the
// corner and a dot on its way to the progress marker, where a run without that tap shows
// none of them.
#include <cmath>

#include "play_fixture.h"

namespace zb::play_test {
namespace {

const Level kZigZag{1, 600, track_test::ZigZag(16)};
constexpr int kTaps = 5;         // the start tap and four judged taps
constexpr int kFramesAfter = 4;  // frames drawn after the fifth judged tap

struct Region {
  int x, y, radius;
};

// Pixels of the two images that differ within the region.
int Differing(const gfx::Image& a, const gfx::Image& b, Region r) {
  int n = 0;
  for (int y = r.y - r.radius; y <= r.y + r.radius; ++y)
    for (int x = r.x - r.radius; x <= r.x + r.radius; ++x) {
      gfx::Rgba8 p = a.At(x, y), q = b.At(x, y);
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30) ++n;
    }
  return n;
}

// Where a world point shows on the 720 x 1280 picture of the play camera.
Region OnScreen(World& world, Vec3 p, int radius) {
  GameObject* cam = world.Find(kPlayCameraObject);
  const float zoom = cam->GetComponent<Camera>()->zoom;
  const Vec3 c = cam->position();
  Vec2 d = Rotate({p.x - c.x, p.y - c.y}, -cam->worldRotationZ());
  return {static_cast<int>(360 + d.x / zoom), static_cast<int>(640 - d.y / zoom), radius};
}

// Opens the level with the bot limited to `taps` taps and runs up to the fifth tap.
void Begin(PlayWorld& w, int taps) {
  ASSERT_TRUE(w.EnableOffscreen());
  w.OpenAndLoad();
  w.input().autoplay = true;
  w.input().limit = taps;
  ASSERT_TRUE(w.RunUntil([] { return PlayWorld::game().countTap == kTaps; }));
}

TEST(PlayScreenshot, AJudgedTapDrawsItsVerdictBurstAndDot) {
  gfx::Image shotWith;
  Region burst{}, flying{};
  int64_t frame = 0;
  {
    PlayWorld with({kZigZag});
    Begin(with, kTaps + 1);
    // Up to the frame of the next tap, which only this run makes.
    ASSERT_TRUE(with.RunUntil([] { return PlayWorld::game().countTap == kTaps + 1; }));
    frame = with.world().time().frameCount;
    with.Step(kFramesAfter - 1);
    PlayerController& ball = PlayWorld::ball();
    const Vec3 node = PlayState::ins->FolderConner->GetChild(kTaps - 1)->position();
    GameObject* dot = ball.effects.listDotFly[static_cast<size_t>(kTaps - 1)].get();
    ASSERT_TRUE(dot->activeSelf());
    const Vec3 dotAt = dot->position();
    shotWith = with.Shot();
    burst = OnScreen(with.world(), node, 45);
    flying = OnScreen(with.world(), dotAt, 12);
  }
  PlayWorld without({kZigZag});
  Begin(without, kTaps);
  while (without.world().time().frameCount < frame + kFramesAfter - 1) without.Step();
  ASSERT_FALSE(PlayState::ins->isDie);
  const gfx::Image shotWithout = without.Shot();

  const Region verdict{360, 640 - 330, 60};
  EXPECT_GT(Differing(shotWith, shotWithout, verdict), 200);
  EXPECT_GT(Differing(shotWith, shotWithout, burst), 100);
  EXPECT_GT(Differing(shotWith, shotWithout, flying), 20);
}

}  // namespace
}  // namespace zb::play_test
