// The offscreen renderer drawing real pictures: where they land, their colour, order,
// camera, clipping, tiling, text, particles, trails, missing pictures and culling.
#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include <unistd.h>

#include "platform/log.h"

namespace zb::gfx {
namespace {

constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Rgba8 kWhite{255, 255, 255, 255};
constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kGreen{0, 255, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};

}  // namespace

// Readable failures: gtest finds this printer by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, Rgba8 c) {
  return os << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

namespace {

bool Near(Rgba8 a, Rgba8 b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

RenderSettings FixtureSettings() {
  RenderSettings settings;
  settings.assetsDir = ZIGBEAT_TEST_FIXTURES;
  return settings;
}

Sprite Square(Vec2 position, float size, Color color, Layer layer = Layer::World) {
  Sprite s;
  s.layer = layer;
  s.picture = "white_square";
  s.position = position;
  s.width = s.height = size;
  s.color = color;
  return s;
}

// A 720x1280 offscreen renderer: one output pixel per design unit, design (0, 0) at pixel
// (360, 640), design y up = pixel y down.
class OffscreenRender : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer_ = Renderer::OpenOffscreen(FixtureSettings());
    ASSERT_NE(renderer_, nullptr);
  }
  Image Frame() {
    renderer_->Flush();
    return renderer_->ReadPixels();
  }
  // The output pixel under a design point.
  static Rgba8 At(const Image& image, Vec2 design) {
    return image.At(static_cast<int>(design.x + 360), static_cast<int>(640 - design.y));
  }
  std::unique_ptr<Renderer> renderer_;
};

TEST_F(OffscreenRender, SpriteLandsWhereItsPositionSays) {
  struct Case {
    const char* what;
    Layer layer;
    Vec2 position;
  } cases[] = {
      {"world centre", Layer::World, {0, 0}},
      {"world up-right", Layer::World, {100, 200}},
      {"world down-left", Layer::World, {-250, -500}},
      {"ui up-left", Layer::Ui, {-300, 560}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    renderer_->Submit(Square(c.position, 60, {1, 0, 0, 1}, c.layer));
    Image image = Frame();
    EXPECT_EQ(image.width, 720);
    EXPECT_EQ(image.height, 1280);
    Vec2 p = c.position;
    EXPECT_EQ(At(image, p), kRed);
    EXPECT_EQ(At(image, p + Vec2{-27, 27}), kRed);   // inside the top-left corner
    EXPECT_EQ(At(image, p + Vec2{27, -27}), kRed);   // inside the bottom-right corner
    EXPECT_EQ(At(image, p + Vec2{0, 34}), kBlack);   // just above
    EXPECT_EQ(At(image, p + Vec2{34, 0}), kBlack);   // just right
    EXPECT_EQ(At(image, p + Vec2{0, -34}), kBlack);  // just below
  }
}

TEST_F(OffscreenRender, ColourComponentsAreClampedToZeroAndOne) {
  struct Case {
    Color given, same_as;
  } cases[] = {
      {{2, 0.5f, 0, 1}, {1, 0.5f, 0, 1}},
      {{-1, 0.25f, 3, 1}, {0, 0.25f, 1, 1}},
      {{0.5f, 7, 0.5f, 4}, {0.5f, 1, 0.5f, 1}},
  };
  for (const auto& c : cases) {
    renderer_->Submit(Square({-100, 0}, 50, c.given));
    renderer_->Submit(Square({100, 0}, 50, c.same_as));
    Image image = Frame();
    EXPECT_EQ(At(image, {-100, 0}), At(image, {100, 0}));
    EXPECT_NE(At(image, {-100, 0}), kBlack);
  }
  // Translucent: alpha 0.5 of red over black is half red.
  renderer_->Submit(Square({0, 0}, 50, {1, 0, 0, 0.5f}));
  EXPECT_TRUE(Near(At(Frame(), {0, 0}), {128, 0, 0, 255}, 2));
}

TEST_F(OffscreenRender, LaterCommandsCoverEarlierOnesAndLayersStackBackgroundWorldUi) {
  renderer_->SetCamera({{1000, 0}, 0, 1});
  renderer_->Submit(Square({1000, 0}, 100, {1, 0, 0, 1}));
  renderer_->Submit(Square({1030, 0}, 100, {0, 1, 0, 1}));
  // Submitted first, but the Ui layer draws after every World command.
  renderer_->Submit(Square({-200, 0}, 100, {0, 0, 1, 1}, Layer::Ui));
  renderer_->Submit(Square({800, 0}, 100, {1, 1, 1, 1}));
  // Submitted last, but the Background layer draws before everything, in design units
  // (the camera at x = 1000 does not move it).
  renderer_->Submit(Square({0, 0}, 720, {0.5f, 0.5f, 0.5f, 1}, Layer::Background));
  Image image = Frame();
  EXPECT_EQ(At(image, {-40, 0}), kRed);
  EXPECT_EQ(At(image, {10, 0}), kGreen);
  EXPECT_EQ(At(image, {70, 0}), kGreen);
  EXPECT_EQ(At(image, {-200, 0}), kBlue);
  EXPECT_EQ(At(image, {-200, 45}), kBlue);
  EXPECT_EQ(At(image, {0, 200}), (Rgba8{128, 128, 128, 255}));
}

TEST_F(OffscreenRender, CameraRollTurnsTheWorldButNotTheUi) {
  renderer_->SetCamera({{0, 0}, 90, 1});
  renderer_->Submit(Square({100, 0}, 40, {1, 1, 1, 1}));
  renderer_->Submit(Square({100, 0}, 20, {1, 0, 0, 1}, Layer::Ui));
  Image image = Frame();
  // Rolled 90 degrees counter-clockwise, the world point (100, 0) shows at design (0, -100):
  // output pixel (360, 740).
  EXPECT_EQ(image.At(360, 740), kWhite);
  EXPECT_EQ(image.At(360 + 100, 640), kRed);  // the Ui square stays at (100, 0)
  EXPECT_EQ(image.At(360 + 100, 640 - 15), kBlack);

  // Roll turns pictures too: a tall thin bar becomes wide.
  Sprite bar = Square({0, 0}, 0, {1, 1, 1, 1});
  bar.width = 10;
  bar.height = 200;
  renderer_->Submit(bar);
  image = Frame();
  EXPECT_EQ(At(image, {90, 0}), kWhite);
  EXPECT_EQ(At(image, {0, 90}), kBlack);
}

TEST_F(OffscreenRender, CameraPositionAndZoomScaleTheWorld) {
  renderer_->SetCamera({{100, 50}, 0, 2});
  // World (300, 50) is 200 world units right of the camera: 100 design units at zoom 2;
  // the 100-unit square is drawn 50 units wide.
  renderer_->Submit(Square({300, 50}, 100, {1, 1, 1, 1}));
  Image image = Frame();
  EXPECT_EQ(At(image, {100, 0}), kWhite);
  EXPECT_EQ(At(image, {100 + 23, 0}), kWhite);
  EXPECT_EQ(At(image, {100 + 28, 0}), kBlack);
  EXPECT_EQ(At(image, {100, -28}), kBlack);
}

TEST_F(OffscreenRender, ClippedBarShowsItsLeftFractionUnsquashed) {
  // The picture is red on its left half and blue on its right half. A bar 400 wide at
  // fraction 0.25 shows 100 units, all from the red quarter of the picture.
  Sprite bar;
  bar.layer = Layer::Ui;
  bar.picture = "red_blue_halves";
  bar.width = 400;
  bar.height = 40;
  bar.clip = {0, 0, 0.25f, 1};
  renderer_->Submit(bar);
  Image image = Frame();
  for (float x : {-198.0f, -150.0f, -102.0f}) EXPECT_EQ(At(image, {x, 0}), kRed) << x;
  for (float x : {-98.0f, -50.0f, 0.0f, 150.0f}) EXPECT_EQ(At(image, {x, 0}), kBlack) << x;

  // Past the middle the blue half shows; the clip also cuts from the bottom.
  bar.clip = {0, 0.5f, 0.75f, 1};
  renderer_->Submit(bar);
  image = Frame();
  EXPECT_EQ(At(image, {-150, 10}), kRed);
  EXPECT_EQ(At(image, {50, 10}), kBlue);
  EXPECT_EQ(At(image, {50, -10}), kBlack);
  EXPECT_EQ(At(image, {150, 10}), kBlack);

  bar.clip = {0, 0, 0, 1};  // empty: nothing, and no failure
  renderer_->Submit(bar);
  EXPECT_EQ(At(Frame(), {-198, 0}), kBlack);
}

TEST_F(OffscreenRender, TiledSpriteCoversItsLengthWithUnsquashedTiles) {
  // Tiles are green on top, blue at the bottom; 500 long in tiles of 60: 8 whole tiles and
  // a last one of 20 units, which shows only the bottom (blue) third of the picture.
  TiledSprite piece;
  piece.picture = "green_over_blue";
  piece.position = {0, 0};
  piece.width = 40;
  piece.length = 500;
  piece.tileLength = 60;
  renderer_->Submit(piece);
  Image image = Frame();
  int covered = 0;
  for (int y = -249; y <= 249; ++y) covered += At(image, {0, float(y)}) != kBlack;
  EXPECT_EQ(covered, 499);
  EXPECT_EQ(At(image, {0, -253}), kBlack);
  EXPECT_EQ(At(image, {0, 253}), kBlack);
  EXPECT_EQ(At(image, {25, 0}), kBlack);
  EXPECT_EQ(At(image, {0, -250 + 15}), kBlue);   // first tile, lower half
  EXPECT_EQ(At(image, {0, -250 + 45}), kGreen);  // first tile, upper half
  EXPECT_EQ(At(image, {0, 240}), kBlue);         // last, short tile is not squashed

  // Turned a quarter, the piece lies along x.
  piece.rotation = 90;
  renderer_->Submit(piece);
  image = Frame();
  EXPECT_NE(At(image, {-240, 0}), kBlack);
  EXPECT_NE(At(image, {240, 0}), kBlack);
  EXPECT_EQ(At(image, {0, 100}), kBlack);
}

// A tile far shorter than its piece gives a count beyond any int: it is capped before it
// becomes one (a cast from out of range is undefined; the asan preset traps it), and the
// frame goes on.
TEST_F(OffscreenRender, TilesFarShorterThanThePieceAreCappedAndTheFrameGoesOn) {
  const struct {
    float length, tileLength;
  } cases[] = {{1e6f, 1e-30f}, {3e38f, 1e-30f}, {std::numeric_limits<float>::infinity(), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    TiledSprite piece;
    piece.picture = "green_over_blue";
    piece.width = 40;
    piece.length = c.length;
    piece.tileLength = c.tileLength;
    renderer_->Submit(piece);
    renderer_->Submit(Square({200, 0}, 50, {1, 1, 1, 1}));
    Image image = Frame();
    EXPECT_EQ(At(image, {200, 0}), kWhite);
    EXPECT_EQ(renderer_->stats().drawn, 2);
  }
}

TEST_F(OffscreenRender, TextDrawsInsideItsBoxInItsColour) {
  Text text;
  text.text = "ZIGBEAT";
  text.position = {0, 200};
  text.pixelSize = 60;
  text.color = {1, 0, 0, 1};
  Vec2 box = renderer_->MeasureText(text.text, text.pixelSize);
  ASSERT_GT(box.x, 150);
  ASSERT_LT(box.x, 400);

  struct Case {
    TextAlign align;
    float left;  // expected left edge of the box in design x
  } cases[] = {{TextAlign::Center, -box.x / 2}, {TextAlign::Left, 0}, {TextAlign::Right, -box.x}};
  for (const auto& c : cases) {
    text.align = c.align;
    renderer_->Submit(text);
    Image image = Frame();
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        Rgba8 p = image.At(x, y);
        if (p == kBlack) continue;
        EXPECT_EQ(p.g, 0);
        EXPECT_EQ(p.b, 0);
        float dx = x - 360.0f, dy = 640.0f - y;
        bool in_box = dx >= c.left - 2 && dx <= c.left + box.x + 2 && dy >= 200 - box.y / 2 - 2 &&
                      dy <= 200 + box.y / 2 + 2;
        (in_box ? inside : outside)++;
      }
    }
    EXPECT_GT(inside, 1000) << static_cast<int>(c.align);
    EXPECT_EQ(outside, 0) << static_cast<int>(c.align);
  }

  // The scale doubles the drawn text.
  text.align = TextAlign::Center;
  text.scale = 2;
  Vec2 doubled = renderer_->MeasureText(text.text, text.pixelSize, text.scale);
  EXPECT_NEAR(doubled.x, 2 * box.x, 0.02f * box.x);  // hinting rounds glyph advances
  renderer_->Submit(text);
  Image image = Frame();
  int widest = 0;
  for (int x = 0; x < image.width; ++x)
    for (int y = 500; y > 300; --y)
      if (image.At(x, y) != kBlack) widest = std::max(widest, std::abs(x - 360));
  EXPECT_NEAR(widest, doubled.x / 2, 8);
}

TEST_F(OffscreenRender, MissingPictureWarnsOnceAndDrawsNothing) {
  LogCapture log;
  for (int frame = 0; frame < 3; ++frame) {
    Sprite ghost = Square({0, 0}, 100, {1, 1, 1, 1});
    ghost.picture = "no_such_picture";
    renderer_->Submit(ghost);
    renderer_->Submit(ghost);
    Image image = Frame();
    EXPECT_EQ(At(image, {0, 0}), kBlack);
    EXPECT_EQ(renderer_->stats().missing, 2);
    EXPECT_EQ(renderer_->stats().drawn, 0);
  }
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("no_such_picture")) << log.text();

  // Another missing name is named on its own line; a tiled piece of it draws nothing too.
  TiledSprite piece;
  piece.picture = "another_missing";
  renderer_->Submit(piece);
  renderer_->Submit(Square({200, 0}, 50, {1, 1, 1, 1}));
  Image image = Frame();
  EXPECT_EQ(log.lines(), 2);
  EXPECT_TRUE(log.Contains("another_missing"));
  EXPECT_EQ(At(image, {200, 0}), kWhite);
  EXPECT_EQ(renderer_->stats().drawn, 1);
}

TEST_F(OffscreenRender, UnreadablePictureFileIsNamedOnce) {
  LogCapture log;
  Sprite bad = Square({0, 0}, 100, {1, 1, 1, 1});
  bad.picture = "broken";
  renderer_->Submit(bad);
  renderer_->Submit(bad);
  EXPECT_EQ(At(Frame(), {0, 0}), kBlack);
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("broken.svg")) << log.text();
}

TEST_F(OffscreenRender, PngPicturesAreDrawnScaled) {
  Sprite s = Square({0, 0}, 100, {1, 1, 1, 1});
  s.picture = "green_png";
  renderer_->Submit(s);
  Image image = Frame();
  EXPECT_EQ(At(image, {0, 0}), kGreen);
  EXPECT_EQ(At(image, {45, 45}), kGreen);
  EXPECT_EQ(At(image, {55, 0}), kBlack);
}

TEST_F(OffscreenRender, CommandsOutsideTheViewAreSkipped) {
  LogCapture log;
  renderer_->Submit(Square({5000, 0}, 100, {1, 1, 1, 1}));
  Sprite far_missing = Square({0, -9000}, 100, {1, 1, 1, 1});
  far_missing.picture = "far_and_missing";  // never looked up, so never warned about
  renderer_->Submit(far_missing);
  renderer_->Submit(Square({0, 0}, 100, {1, 1, 1, 1}));
  Text far_text;
  far_text.layer = Layer::World;
  far_text.text = "far";
  far_text.position = {-3000, 0};
  renderer_->Submit(far_text);
  Trail far_trail;
  far_trail.points = {{2000, 2000}, {2100, 2000}};
  renderer_->Submit(far_trail);
  Particles far_dots;
  far_dots.dots = {{{0, 4000}, 10, {}}, {{10, 4000}, 10, {}}};
  renderer_->Submit(far_dots);
  Frame();
  EXPECT_EQ(renderer_->stats().submitted, 6);
  EXPECT_EQ(renderer_->stats().drawn, 1);
  EXPECT_EQ(renderer_->stats().skipped, 5);
  EXPECT_EQ(log.lines(), 0) << log.text();

  // Rolled a quarter turn, x = 600 comes into view and y = 600 leaves it.
  renderer_->SetCamera({{0, 0}, 90, 1});
  renderer_->Submit(Square({600, 0}, 40, {1, 1, 1, 1}));
  renderer_->Submit(Square({0, 600}, 40, {1, 1, 1, 1}));
  Image image = Frame();
  EXPECT_EQ(renderer_->stats().drawn, 1);
  EXPECT_EQ(renderer_->stats().skipped, 1);
  EXPECT_EQ(At(image, {0, -600}), kWhite);
}

TEST_F(OffscreenRender, ParticlesDrawSoftDotsWhereTheySay) {
  Particles burst;
  burst.blend = BlendMode::Normal;
  burst.dots = {{{-100, 0}, 40, {1, 0, 0, 1}}, {{100, 0}, 80, {0, 1, 0, 1}}};
  renderer_->Submit(burst);
  Image image = Frame();
  Rgba8 red_centre = At(image, {-100, 0});
  EXPECT_GT(red_centre.r, 200);
  EXPECT_EQ(red_centre.g, 0);
  Rgba8 red_rim = At(image, {-100 + 16, 0});
  EXPECT_LT(red_rim.r, red_centre.r);  // soft: fades towards the rim
  EXPECT_GT(At(image, {100, 0}).g, 200);
  EXPECT_GT(At(image, {100 + 20, 0}).g, 30);  // the bigger dot reaches further
  EXPECT_EQ(At(image, {-100 + 25, 0}), kBlack);
  EXPECT_EQ(At(image, {0, 0}), kBlack);
  EXPECT_EQ(renderer_->stats().geometryCalls, 1);  // one batch for the burst
}

TEST_F(OffscreenRender, TrailNarrowsAndFadesToItsEnd) {
  Trail trail;
  trail.points = {{-300, 0}, {0, 0}, {0, 300}};  // a right-angle turn, as on the track
  trail.startWidth = 60;
  trail.endWidth = 0;
  trail.color = {1, 1, 1, 1};
  trail.endAlpha = 0;
  renderer_->Submit(trail);
  Image image = Frame();
  auto thickness_at_x = [&](float x) {
    int n = 0;
    for (int y = -60; y <= 60; ++y) n += At(image, {x, float(y)}) != kBlack;
    return n;
  };
  EXPECT_NEAR(thickness_at_x(-290), 58, 4);
  EXPECT_LT(thickness_at_x(-150), thickness_at_x(-290));
  EXPECT_GT(At(image, {-295, 0}).r, 240);
  EXPECT_LT(At(image, {-10, 250}).r, At(image, {-280, 0}).r);  // fades towards the tail
  EXPECT_EQ(At(image, {0, 299}).r < 40, true);
  EXPECT_NE(At(image, {-5, 5}), kBlack);  // the corner has no gap
  EXPECT_EQ(At(image, {100, 0}), kBlack);
}

// A trail is in view by all of its points, not its ends: a turn from far off the right edge
// to the centre and back out is drawn, its corner where it says.
TEST_F(OffscreenRender, ATrailThatOnlyDipsIntoTheViewIsDrawn) {
  Trail hairpin;
  hairpin.points = {{3000, 1000}, {0, 0}, {3000, -1000}};
  hairpin.startWidth = hairpin.endWidth = 30;
  hairpin.color = {1, 1, 1, 1};
  hairpin.endAlpha = 1;
  renderer_->Submit(hairpin);
  Image image = Frame();
  EXPECT_EQ(renderer_->stats().drawn, 1);
  EXPECT_EQ(renderer_->stats().skipped, 0);
  EXPECT_NE(At(image, {0, 5}), kBlack);
  EXPECT_NE(At(image, {0, -5}), kBlack);
  EXPECT_EQ(At(image, {-100, 0}), kBlack);
}

// Points closer than a thousandth of a unit are one point: two of them draw no strip, two
// a little further apart do.
TEST_F(OffscreenRender, TrailPointsWithinAThousandthOfAUnitAreMerged) {
  const struct {
    float gap;
    int geometryCalls;
  } cases[] = {{0.0002f, 0}, {0.0008f, 0}, {0.0012f, 1}, {0.003f, 1}, {0.5f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    Trail trail;
    trail.points = {{0, 0}, {c.gap, 0}};
    renderer_->Submit(trail);
    Frame();
    EXPECT_EQ(renderer_->stats().geometryCalls, c.geometryCalls);
  }
}

TEST_F(OffscreenRender, RectFillsOverlaysAndAdCards) {
  renderer_->Submit(Square({0, 0}, 400, {1, 1, 1, 1}));
  Rect overlay;
  overlay.width = 720;
  overlay.height = 1280;
  overlay.color = {0, 0, 0, 0.5f};
  renderer_->Submit(overlay);
  Rect card;
  card.position = {0, -400};
  card.width = 200;
  card.height = 100;
  card.rotation = 90;
  card.color = {0, 0, 1, 1};
  renderer_->Submit(card);
  Image image = Frame();
  EXPECT_TRUE(Near(At(image, {0, 0}), {128, 128, 128, 255}, 2));
  EXPECT_EQ(At(image, {0, -400 + 95}), kBlue);  // turned: 200 tall now
  EXPECT_EQ(At(image, {70, -400}), kBlack);
}

TEST(OffscreenLetterbox, DesignAreaIsCentredWithBlackBars) {
  RenderSettings settings = FixtureSettings();
  settings.clearColor = {0, 0, 1, 1};
  auto renderer = Renderer::OpenOffscreen(settings, 1000, 1000);
  ASSERT_NE(renderer, nullptr);
  // Scale 0.78125, design area x in [218.75, 781.25].
  renderer->Submit(Square({-360, 0}, 40, {1, 0, 0, 1}, Layer::Ui));
  renderer->Flush();
  Image image = renderer->ReadPixels();
  EXPECT_EQ(image.At(100, 500), kBlack);  // bar
  EXPECT_EQ(image.At(900, 500), kBlack);  // bar
  EXPECT_EQ(image.At(500, 100), kBlue);   // design area behind the sprites
  EXPECT_EQ(image.At(225, 500), kRed);    // the square straddles the design area's left edge
  EXPECT_EQ(image.At(212, 500), kBlack);  // and is cut at it
  EXPECT_NEAR(renderer->WindowToDesign({500, 500}).x, 0, 1e-3);
  EXPECT_NEAR(renderer->WindowToDesign({218.75f, 500}).x, -360, 1e-3);
}

TEST_F(OffscreenRender, AChangedTextTakesItsGlyphsFromTheAtlasNotANewTexture) {
  // The verdict's count changes every tap: after the first string the atlas holds every
  // glyph, and later strings make no texture. The two strings cover the same box.
  Text text;
  text.position = {0, 0};
  text.pixelSize = 60;
  text.color = {1, 1, 1, 1};
  auto lit = [&](const std::string& s) {
    text.text = s;
    renderer_->Submit(text);
    Image image = Frame();
    int count = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) count += image.At(x, y) != kBlack;
    return count;
  };
  int first = lit("PERFECT x12");
  TextureCacheStats before = renderer_->cacheStats();
  int second = lit("PERFECT x21");
  int third = lit("PERFECT x1221");
  TextureCacheStats after = renderer_->cacheStats();
  EXPECT_EQ(after.textTextures, before.textTextures);
  EXPECT_EQ(after.textRenderedTotal, before.textRenderedTotal);
  EXPECT_GT(first, 1000);
  EXPECT_EQ(second, first) << "the same glyphs in another order";
  EXPECT_GT(third, first);
  // Too large a size for an atlas still draws, as one texture of its own.
  text.pixelSize = 300;
  EXPECT_GT(lit("OK"), 1000);
  EXPECT_EQ(renderer_->cacheStats().textRenderedTotal, after.textRenderedTotal + 1);
}

TEST_F(OffscreenRender, SpriteTexturesAreReusedWithinASizeBucketAndBounded) {
  renderer_->Submit(Square({0, 0}, 100, {1, 1, 1, 1}));
  Frame();
  int after_first = renderer_->cacheStats().spriteRasterisedTotal;
  renderer_->Submit(Square({0, 0}, 101, {1, 1, 1, 1}));
  renderer_->Submit(Square({0, 0}, 102, {1, 1, 1, 1}));
  Frame();
  EXPECT_EQ(renderer_->cacheStats().spriteRasterisedTotal, after_first);
  renderer_->Submit(Square({0, 0}, 300, {1, 1, 1, 1}));
  Frame();
  EXPECT_EQ(renderer_->cacheStats().spriteRasterisedTotal, after_first + 1);

  // A small budget keeps few textures however many sizes are drawn (sizes up to 627 units:
  // the largest texture is 646 px square, 1.7 MB). A two-colour picture: one of a single
  // colour is held as a few pixels at every size.
  RenderSettings settings = FixtureSettings();
  settings.spriteCacheBytes = 3'000'000;
  auto small = Renderer::OpenOffscreen(settings);
  Sprite halves = Square({0, 0}, 100, {1, 1, 1, 1});
  halves.picture = "green_over_blue";
  for (float size = 100; size < 700; size *= 1.3f) {
    halves.width = halves.height = size;
    small->Submit(halves);
    small->Flush();
  }
  EXPECT_LE(small->cacheStats().spriteBytes, settings.spriteCacheBytes);
  EXPECT_LE(small->cacheStats().spriteTextures, 3);
  // An evicted size comes back rasterised again and still draws.
  halves.width = halves.height = 100;
  small->Submit(halves);
  small->Flush();
  EXPECT_EQ(small->ReadPixels().At(360, 640 - 25), kGreen);
  EXPECT_EQ(small->ReadPixels().At(360, 640 + 25), kBlue);
}

// A picture of one colour all over (a fade's plain square) looks the same at any size: it is
// held as a few pixels, and still fills all of its quad; a picture of two colours is held
// at the size it is drawn.
TEST_F(OffscreenRender, APictureOfOneColourIsHeldSmallAndStillFillsItsQuad) {
  struct Case {
    const char* picture;
    bool heldSmall;
    Rgba8 top, bottom;  // inside the quad, above and below its middle (tinted red)
  };
  const Case cases[] = {
      {"white_square", true, kRed, kRed},
      {"green_over_blue", false, {0, 0, 0, 255}, {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    auto renderer = Renderer::OpenOffscreen(FixtureSettings());
    Sprite big = Square({0, 0}, 600, {1, 0, 0, 1});
    big.picture = c.picture;
    renderer->Submit(big);
    renderer->Flush();
    const std::size_t bytes = renderer->cacheStats().spriteBytes;
    if (c.heldSmall)
      EXPECT_LT(bytes, 1000u);
    else
      EXPECT_GT(bytes, 600u * 600u * 4u);
    const Image image = renderer->ReadPixels();
    for (int x : {360 - 295, 360, 360 + 295}) {
      SCOPED_TRACE(x);
      EXPECT_EQ(image.At(x, 640 - 200), c.top);
      EXPECT_EQ(image.At(x, 640 + 200), c.bottom);
    }
    EXPECT_EQ(image.At(360 + 310, 640), Rgba8(0, 0, 0, 255));  // outside the quad: cleared
  }
}

TEST_F(OffscreenRender, SavesAPngThatReadsBackTheSame) {
  renderer_->Submit(Square({0, 0}, 100, {1, 0, 0, 1}));
  Frame();
  // Save the frame as a picture of a fresh assets folder and draw it full screen again.
  // The process id keeps two suites on one machine (two checkouts) out of each other's folder.
  std::string assets = ::testing::TempDir() + "zb_render_png_" + std::to_string(getpid());
  std::filesystem::create_directories(assets + "/sprites");
  ASSERT_TRUE(renderer_->SavePng(assets + "/sprites/frame.png"));
  auto viewer = Renderer::OpenOffscreen(RenderSettings{.assetsDir = assets});
  Sprite back;
  back.layer = Layer::Ui;
  back.picture = "frame";
  back.width = 720;
  back.height = 1280;
  viewer->Submit(back);
  viewer->Flush();
  Image image = viewer->ReadPixels();
  EXPECT_EQ(image.At(360, 640), kRed);
  EXPECT_EQ(image.At(360 + 45, 640 - 45), kRed);
  EXPECT_EQ(image.At(360 + 55, 640), kBlack);
  std::filesystem::remove_all(assets);

  LogCapture log;
  EXPECT_FALSE(renderer_->SavePng("/no/such/folder/frame.png"));
  EXPECT_EQ(log.lines(), 1);
  EXPECT_TRUE(log.Contains("/no/such/folder/frame.png"));
}

TEST(NullRenderer, CountsAndMeasuresButDrawsNothing) {
  auto renderer = Renderer::OpenNull(FixtureSettings());
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->target(), RenderTarget::Null);
  renderer->Submit(Square({0, 0}, 100, {1, 1, 1, 1}));
  renderer->Submit(Square({5000, 0}, 100, {1, 1, 1, 1}));
  renderer->Flush();
  EXPECT_EQ(renderer->stats().drawn, 1);
  EXPECT_EQ(renderer->stats().skipped, 1);
  EXPECT_TRUE(renderer->pending().empty());
  EXPECT_GT(renderer->MeasureText("PERFECT", 40).x, 50);
  EXPECT_EQ(renderer->RefreshRateHz(), 0);
  EXPECT_TRUE(renderer->ReadPixels().rgba.empty());
  LogCapture log;
  EXPECT_FALSE(renderer->SavePng("null.png"));
  EXPECT_EQ(log.lines(), 1);
}

TEST(MissingFont, TextIsSkippedWithOneErrorLine) {
  RenderSettings settings = FixtureSettings();
  settings.fontPath = "/no/such/font.ttf";
  auto renderer = Renderer::OpenOffscreen(settings);
  LogCapture log;
  for (int i = 0; i < 3; ++i) {
    Text text;
    text.text = "GOOD";
    renderer->Submit(text);
    renderer->Flush();
  }
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("/no/such/font.ttf"));
  EXPECT_EQ(renderer->stats().missing, 1);
}

// A frame that would show what the output shows already is not drawn; any change to what is
// submitted, or to the camera, draws again, and the output then shows the change.
TEST_F(OffscreenRender, AFrameThatChangesNothingIsNotDrawnAndAnyChangeDrawsAgain) {
  const Sprite still = Square({0, 0}, 60, {1, 0, 0, 1});
  struct Case {
    const char* what;
    std::function<void(Renderer&)> change;  // the frame after the still one
  } cases[] = {
      {"a colour",
       [&](Renderer& r) {
         Sprite s = still;
         s.color = {0, 1, 0, 1};
         r.Submit(s);
       }},
      {"a position",
       [&](Renderer& r) {
         Sprite s = still;
         s.position.x = 1;
         r.Submit(s);
       }},
      {"one more command",
       [&](Renderer& r) {
         r.Submit(still);
         r.Submit(Square({200, 0}, 20, {0, 0, 1, 1}));
       }},
      {"nothing submitted", [](Renderer&) {}},
      {"the camera",
       [&](Renderer& r) {
         r.SetCamera({{5, 0}, 0, 1});
         r.Submit(still);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    renderer_->SetCamera({});
    renderer_->Submit(still);
    renderer_->Flush();
    const long drawn = renderer_->presentedTotal();
    for (int frame = 0; frame < 3; ++frame) {
      renderer_->Submit(still);
      renderer_->Flush();
      EXPECT_FALSE(renderer_->stats().presented);
      EXPECT_EQ(renderer_->stats().drawn, 1);  // the frame on screen still counts as drawn
    }
    EXPECT_EQ(renderer_->presentedTotal(), drawn);
    EXPECT_EQ(At(renderer_->ReadPixels(), {0, 0}), kRed);

    c.change(*renderer_);
    renderer_->Flush();
    EXPECT_TRUE(renderer_->stats().presented);
    EXPECT_EQ(renderer_->presentedTotal(), drawn + 1);
  }
  // The output shows the change: after "the camera" the square moved 5 units left.
  renderer_->SetCamera({});
  renderer_->Flush();
  EXPECT_EQ(At(renderer_->ReadPixels(), {0, 0}), kBlack);
}

// A picture prepared behind a cover is left out of frames, never waited for, until it is
// uploaded; then the same frame is drawn again with it. One prepared plainly is drawn at once.
TEST_F(OffscreenRender, PicturesPreparedToShowWhenReadyAppearOnceUploadedWithoutAStall) {
  // Large, so that its rasterising outlasts the first frame.
  const Sprite square = Square({0, 0}, 1200, {1, 0, 0, 1});
  renderer_->Prepare(square, /*showWhenReady=*/true);
  EXPECT_EQ(renderer_->preparingCount(), 1);
  renderer_->Submit(square);
  renderer_->Flush();
  const bool leftOut = renderer_->stats().waiting == 1;
  if (leftOut) {
    EXPECT_EQ(At(renderer_->ReadPixels(), {0, 0}), kBlack);
  }

  renderer_->FinishPreparing();
  renderer_->Submit(square);  // the same frame again: it shows the picture now
  renderer_->Flush();
  EXPECT_EQ(renderer_->preparingCount(), 0);
  EXPECT_EQ(renderer_->stats().waiting, 0);
  if (leftOut) {
    EXPECT_TRUE(renderer_->stats().presented);
  }
  EXPECT_EQ(At(renderer_->ReadPixels(), {0, 0}), kRed);

  Sprite plain = Square({0, 0}, 500, {0, 1, 0, 1});
  renderer_->Prepare(plain);
  renderer_->Submit(plain);
  renderer_->Flush();
  EXPECT_EQ(renderer_->stats().waiting, 0);
  EXPECT_EQ(renderer_->preparingCount(), 0);
  EXPECT_EQ(At(renderer_->ReadPixels(), {0, 0}), kGreen);
}

// Uploads everything prepared, a few a frame as the game does.
void UploadAllPrepared(Renderer& renderer) {
  renderer.FinishPreparing();
  for (int frame = 0; frame < 20 && renderer.preparingCount() > 0; ++frame) renderer.Flush();
  ASSERT_EQ(renderer.preparingCount(), 0);
}

// A picture let go loses the textures the last frame did not draw, and is made again when
// it shows.
TEST_F(OffscreenRender, AReleasedPictureKeepsOnlyWhatTheLastFrameDrewAndComesBackWhenShown) {
  renderer_->Submit(Square({0, 0}, 100, {1, 1, 1, 1}));
  renderer_->Submit(Square({0, 0}, 300, {1, 1, 1, 1}));
  Frame();
  ASSERT_EQ(renderer_->cacheStats().spriteTextures, 2);
  const int made = renderer_->cacheStats().spriteRasterisedTotal;

  renderer_->Submit(Square({0, 0}, 300, {1, 0, 0, 1}));
  Frame();
  renderer_->ReleasePicture("white_square");
  EXPECT_EQ(renderer_->cacheStats().spriteTextures, 1) << "the one the last frame drew stays";
  renderer_->Submit(Square({0, 0}, 300, {1, 0, 0, 1}));
  EXPECT_EQ(At(Frame(), {0, 0}), kRed);
  EXPECT_EQ(renderer_->cacheStats().spriteRasterisedTotal, made);

  renderer_->Submit(Square({0, 0}, 100, {0, 1, 0, 1}));
  EXPECT_EQ(At(Frame(), {0, 0}), kGreen) << "made again when shown";
  EXPECT_EQ(renderer_->cacheStats().spriteRasterisedTotal, made + 1);
}

// Leaving a scene that made its pictures behind a cover lets them go once the next scene
// has drawn a frame, unless it drew or asked for them; pictures of a scene without a cover
// stay (made again, they would stall the frame that shows them).
TEST(OffscreenScenes, PicturesMadeBehindALeftScenesCoverGoUnlessTheNextSceneUsesThem) {
  const Sprite menuPicture = Square({0, 0}, 100, {1, 1, 1, 1});
  const Sprite levelOnly = Square({0, 0}, 500, {1, 1, 1, 1});
  const Sprite levelAndNext = Square({0, 0}, 300, {1, 1, 1, 1});
  struct Case {
    const char* next;
    bool asksForShared, drawsShared;
    int texturesLeft;
  } cases[] = {
      {"the same level again, asking for a picture", true, false, 2},
      {"a scene that draws a picture", false, true, 2},
      {"a scene that uses none of them", false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    auto renderer = Renderer::OpenOffscreen(FixtureSettings());
    ASSERT_NE(renderer, nullptr);
    renderer->Submit(menuPicture);
    renderer->Flush();
    renderer->SceneLeft();  // the menu, without a cover: nothing of it goes
    renderer->Prepare(levelOnly, /*showWhenReady=*/true);
    renderer->Prepare(levelAndNext, /*showWhenReady=*/true);
    UploadAllPrepared(*renderer);
    renderer->Submit(levelOnly);
    renderer->Flush();
    ASSERT_EQ(renderer->cacheStats().spriteTextures, 3);

    renderer->SceneLeft();  // the level
    if (c.asksForShared) renderer->Prepare(levelAndNext);
    if (c.drawsShared) renderer->Submit(levelAndNext);
    renderer->Flush();
    EXPECT_EQ(renderer->cacheStats().spriteTextures, c.texturesLeft);
    renderer->Submit(menuPicture);
    renderer->Flush();
    EXPECT_EQ(renderer->cacheStats().spriteTextures, c.texturesLeft) << "the menu's stays";

    // What went is made again when a later scene shows it.
    Sprite red = levelOnly;
    red.color = {1, 0, 0, 1};
    renderer->Submit(red);
    renderer->Flush();
    EXPECT_EQ(renderer->ReadPixels().At(360, 640), kRed);
  }
}

}  // namespace
}  // namespace zb::gfx
