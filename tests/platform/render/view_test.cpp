// The pure maps of the design space: camera, letterbox, window coordinates, view culling.
#include "platform/render/view.h"

#include <gtest/gtest.h>

namespace zb::gfx {
namespace {

void ExpectNear(Vec2 actual, Vec2 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

struct WindowCase {
  const char* what;
  Vec2 windowSize;
  Vec2 windowPoint;
  Vec2 design;
};

TEST(WindowToDesign, UndoesTheLetterbox) {
  const WindowCase cases[] = {
      {"default window centre", {540, 960}, {270, 480}, {0, 0}},
      {"default window top-left", {540, 960}, {0, 0}, {-360, 640}},
      {"default window bottom-right", {540, 960}, {540, 960}, {360, -640}},
      // 1000x1000: scale 0.78125, design area 562.5 wide with bars of 218.75 at each side.
      {"square window centre", {1000, 1000}, {500, 500}, {0, 0}},
      {"square window design left edge", {1000, 1000}, {218.75f, 0}, {-360, 640}},
      {"square window design right edge", {1000, 1000}, {781.25f, 1000}, {360, -640}},
      {"square window left bar", {1000, 1000}, {0, 500}, {-640, 0}},
      // 720x2000: scale 1, bars of 360 above and below.
      {"tall window top bar", {720, 2000}, {360, 0}, {0, 1000}},
      {"tall window design top", {720, 2000}, {360, 360}, {0, 640}},
      {"tall window quarter", {720, 2000}, {540, 680}, {180, 320}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectNear(WindowToDesign(c.windowPoint, c.windowSize), c.design);
  }
}

TEST(Letterbox, DesignAndPixelAreInverse) {
  Letterbox box = Letterbox::Fit(1366, 768);
  EXPECT_NEAR(box.scale, 0.6f, 1e-5f);
  EXPECT_NEAR(box.x, (1366 - 432) / 2.0f, 1e-3f);
  EXPECT_NEAR(box.y, 0, 1e-3f);
  for (Vec2 d : {Vec2{0, 0}, Vec2{-360, 640}, Vec2{123.5f, -77}}) {
    ExpectNear(box.PixelToDesign(box.DesignToPixel(d)), d);
  }
  // A window with no area (minimised) maps everything to the centre and does not divide by 0.
  ExpectNear(WindowToDesign({10, 10}, {0, 0}), {0, 0});
}

TEST(Camera, WorldToDesignFollowsPositionRollAndZoom) {
  struct Case {
    const char* what;
    Camera camera;
    Vec2 world;
    Vec2 design;
  } cases[] = {
      {"identity", {}, {100, 0}, {100, 0}},
      {"moved camera", {{50, 20}, 0, 1}, {100, 0}, {50, -20}},
      // The camera rolls counter-clockwise, so the point turns clockwise on screen.
      {"roll 90", {{0, 0}, 90, 1}, {100, 0}, {0, -100}},
      {"roll -90", {{0, 0}, -90, 1}, {100, 0}, {0, 100}},
      {"roll 90 about the camera", {{100, 100}, 90, 1}, {100, 200}, {100, 0}},
      {"zoom 2 shows twice the world", {{0, 0}, 0, 2}, {200, -100}, {100, -50}},
      {"zoom 0 counts as 1", {{0, 0}, 0, 0}, {30, 40}, {30, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectNear(WorldToDesign(c.camera, c.world), c.design);
    ExpectNear(DesignToWorld(c.camera, c.design), c.world);
  }
}

TEST(Camera, CircleInViewUsesTheRotatedViewRectangle) {
  struct Case {
    const char* what;
    Camera camera;
    Vec2 centre;
    float radius;
    bool visible;
  } cases[] = {
      {"centre", {}, {0, 0}, 1, true},
      {"inside near the top", {}, {0, 630}, 1, true},
      {"just past the right edge", {}, {370, 0}, 5, false},
      {"touching the right edge", {}, {370, 0}, 10.5f, true},
      {"past a corner along the diagonal", {}, {367, 647}, 9.0f, false},
      {"touching a corner", {}, {366, 646}, 9.0f, true},
      {"far away", {}, {5000, 0}, 100, false},
      // Rolled a quarter turn the view is 1280 wide in world x and 720 tall in world y.
      {"x 600 is outside unrolled", {}, {600, 0}, 1, false},
      {"x 600 is inside rolled 90", {{0, 0}, 90, 1}, {600, 0}, 1, true},
      {"y 600 is outside rolled 90", {{0, 0}, 90, 1}, {0, 600}, 1, false},
      {"zoom 2 doubles the view", {{0, 0}, 0, 2}, {700, 0}, 1, true},
      {"view follows the camera", {{1000, 0}, 0, 1}, {1000, 0}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CircleInView(c.camera, c.centre, c.radius), c.visible);
  }
}

}  // namespace
}  // namespace zb::gfx
