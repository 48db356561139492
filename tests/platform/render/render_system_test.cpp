// The render system drawing the game's components through whole frames onto the offscreen
// renderer: where objects land, z order, colours, the camera object, bars, text, tiled
// pieces, inactive objects, the UI layer and scroll-area clipping; its own list of
// drawables, what it leaves out as outside the view, and the warm-up of a scene.
#include "platform/render/render_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "platform/camera.h"
#include "platform/render/texture_cache.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "platform/ui.h"
#include "platform/ui_layer.h"
#include "platform/world.h"

namespace zb::gfx {
// Readable failures: the printer lives in renderer_test.cpp, part of this test program.
std::ostream& operator<<(std::ostream& os, Rgba8 c);
}  // namespace zb::gfx

namespace zb {
namespace {

using gfx::Rgba8;

constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Rgba8 kWhite{255, 255, 255, 255};
constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kGreen{0, 255, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};
constexpr Color kWhiteColor{1, 1, 1, 1};
constexpr Color kRedColor{1, 0, 0, 1};
constexpr Color kGreenColor{0, 1, 0, 1};
constexpr Color kBlueColor{0, 0, 1, 1};

// A 720x1280 offscreen frame (one pixel per design unit) drawn by a RenderSystem.
class RenderSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::RenderSettings settings;
    settings.assetsDir = ZIGBEAT_TEST_FIXTURES;
    renderer_ = gfx::Renderer::OpenOffscreen(settings);
    ASSERT_NE(renderer_, nullptr);
    system_ = std::make_unique<RenderSystem>(*renderer_);
    world_.AddSystem(system_.get());
  }
  void TearDown() override { world_.RemoveSystem(system_.get()); }

  gfx::Image Frame() {
    world_.Step(1.0 / 60.0);
    return renderer_->ReadPixels();
  }
  // The pixel under a design point.
  static Rgba8 At(const gfx::Image& image, Vec2 design) {
    return image.At(static_cast<int>(design.x + 360), static_cast<int>(640 - design.y));
  }
  Sprite* Square(const char* name, Vec3 at, float size, Color color, GameObject* parent = nullptr) {
    GameObject* o = world_.CreateObject(name, parent);
    o->SetLocalPosition(at);
    auto* s = o->AddComponent<Sprite>();
    s->picture = "white_square";
    s->size = {size, size};
    s->color = color;
    return s;
  }

  World world_;
  std::unique_ptr<gfx::Renderer> renderer_;
  std::unique_ptr<RenderSystem> system_;
};

TEST_F(RenderSystemTest, SpriteLandsWhereItsObjectsTransformSays) {
  // A parent at (100, 50), turned a quarter and doubled: the child's local (100, 0) is
  // world (100, 250), and its 40-unit square is drawn 80 units wide.
  GameObject* parent = world_.CreateObject("Parent");
  parent->SetLocalPosition({100, 50, 0});
  parent->SetLocalEulerAngles({0, 0, 90});
  parent->SetLocalScale({2, 2, 1});
  Sprite* s = Square("Child", {100, 0, 0}, 40, kRedColor, parent);
  gfx::Image image = Frame();
  EXPECT_EQ(At(image, {100, 250}), kRed);
  EXPECT_EQ(At(image, {100 + 37, 250 - 37}), kRed);
  EXPECT_EQ(At(image, {100 + 43, 250}), kBlack);
  EXPECT_EQ(At(image, {200, 50}), kBlack) << "drawn at the unturned place";

  // The sprite's offset is in local units, turned and scaled with the object.
  s->offset = {0, 50};  // local up, turned a quarter: world -x, doubled: 100
  image = Frame();
  EXPECT_EQ(At(image, {0, 250}), kRed);
  EXPECT_EQ(At(image, {100, 250}), kBlack);
}

TEST_F(RenderSystemTest, LargerZIsFartherWhateverTheCreationOrder) {
  struct Case {
    const char* what;
    float redZ, greenZ;
    Rgba8 overlap;
  } cases[] = {
      {"green nearer", 1, -1, kGreen},
      {"red nearer", -1, 1, kRed},
      {"equal z: the later one on top", 0, 0, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sprite* red = Square("Red", {0, 0, c.redZ}, 100, kRedColor);
    Sprite* green = Square("Green", {30, 0, c.greenZ}, 100, kGreenColor);
    gfx::Image image = Frame();
    EXPECT_EQ(At(image, {15, 0}), c.overlap);
    EXPECT_EQ(At(image, {-40, 0}), kRed);
    EXPECT_EQ(At(image, {70, 0}), kGreen);
    world_.Destroy(&red->gameObject());
    world_.Destroy(&green->gameObject());
  }
}

TEST_F(RenderSystemTest, ColourAboveOneDrawsAsOne) {
  Square("Hot", {-100, 0, 0}, 50, {2, 0.5f, 0, 3});
  Square("Plain", {100, 0, 0}, 50, {1, 0.5f, 0, 1});
  gfx::Image image = Frame();
  EXPECT_EQ(At(image, {-100, 0}), At(image, {100, 0}));
  EXPECT_EQ(At(image, {-100, 0}), (Rgba8{255, 128, 0, 255}));
}

TEST_F(RenderSystemTest, CameraObjectPositionAndRollMoveTheWorld) {
  GameObject* rig = world_.CreateObject("Rig");
  rig->SetLocalPosition({1000, 0, 0});
  GameObject* eye = world_.CreateObject("Eye", rig);
  eye->AddComponent<Camera>()->background = {0, 0, 0, 1};
  rig->SetLocalEulerAngles({0, 0, 90});  // the camera rolls with its parent
  // World (1000, 200) is 200 above the camera; rolled a quarter counter-clockwise, the
  // world turns the other way: it shows 200 to the right of the centre.
  Square("Mark", {1000, 200, 0}, 40, kWhiteColor);
  gfx::Image image = Frame();
  EXPECT_EQ(At(image, {200, 0}), kWhite);
  EXPECT_EQ(At(image, {0, 200}), kBlack);
  EXPECT_EQ(At(image, {-200, 0}), kBlack);

  rig->SetLocalEulerAngles({0, 0, 0});
  image = Frame();
  EXPECT_EQ(At(image, {0, 200}), kWhite);
  EXPECT_EQ(At(image, {200, 0}), kBlack);
}

TEST_F(RenderSystemTest, ClippedSpriteBarShowsItsFraction) {
  GameObject* o = world_.CreateObject("Bar");
  auto* bar = o->AddComponent<ClippedSprite>();
  bar->picture = "white_square";
  bar->size = {400, 40};
  bar->color = {1, 1, 1, 1};
  struct Case {
    float fraction;
    float lastLitX;  // the bar runs from x = -200
  } cases[] = {{0.25f, -100}, {0.5f, 0}, {1, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    bar->SetClip({c.fraction, 1});
    gfx::Image image = Frame();
    EXPECT_EQ(At(image, {-198, 0}), kWhite);
    EXPECT_EQ(At(image, {c.lastLitX - 3, 0}), kWhite);
    EXPECT_EQ(At(image, {c.lastLitX + 3, 0}), kBlack);
  }
  bar->SetClip({0, 1});
  EXPECT_EQ(At(Frame(), {-198, 0}), kBlack);
}

TEST_F(RenderSystemTest, TextMeshDrawsItsTextInItsColourAroundItsObject) {
  GameObject* o = world_.CreateObject("Title");
  o->SetLocalPosition({0, 300, 0});
  auto* text = o->AddComponent<TextMesh>();
  text->text = "ZIGBEAT";
  text->fontSize = 60;
  text->color = {0, 1, 0, 1};
  gfx::Image image = Frame();
  int lit = 0, stray = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      Rgba8 p = image.At(x, y);
      if (p == kBlack) continue;
      float dx = static_cast<float>(x) - 360, dy = 640 - static_cast<float>(y);
      bool inBox = std::abs(dx) < 200 && std::abs(dy - 300) < 40;
      (inBox ? lit : stray) += 1;
      if (inBox && p.g > 200) {
        EXPECT_LT(p.r, 40);
      }
    }
  EXPECT_GT(lit, 500) << "no text drawn";
  EXPECT_EQ(stray, 0);

  o->SetActive(false);
  image = Frame();
  EXPECT_EQ(At(image, {0, 300}), kBlack);
}

TEST_F(RenderSystemTest, TiledSpriteGrowsFromItsPivotAlongLocalUp) {
  struct Case {
    const char* what;
    float rotation;
    Vec2 inside, pastTheEnd, behindThePivot;
  } cases[] = {
      // Pivot at (0, -100), 300 long: it covers y -100 .. 200.
      {"upright", 0, {0, 190}, {0, 210}, {0, -110}},
      // Turned a quarter counter-clockwise, local +y points to world -x.
      {"turned left", 90, {-290, -100}, {-310, -100}, {10, -100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* o = world_.CreateObject("Piece");
    o->SetLocalPosition({0, -100, 0});
    o->SetLocalEulerAngles({0, 0, c.rotation});
    auto* piece = o->AddComponent<TiledSprite>();
    piece->picture = "white_square";
    piece->color = {1, 1, 1, 1};
    piece->dimensions = {40, 300};
    piece->tileLength = 40;
    gfx::Image image = Frame();
    EXPECT_EQ(At(image, c.inside), kWhite);
    EXPECT_EQ(At(image, c.pastTheEnd), kBlack);
    EXPECT_EQ(At(image, c.behindThePivot), kBlack);
    world_.Destroy(o);
  }
}

TEST_F(RenderSystemTest, InactiveObjectsAndDisabledSpritesDrawNothing) {
  GameObject* parent = world_.CreateObject("Panel");
  Sprite* child = Square("Child", {-100, 0, 0}, 60, kRedColor, parent);
  Sprite* own = Square("Own", {100, 0, 0}, 60, kRedColor);
  gfx::Image image = Frame();
  ASSERT_EQ(At(image, {-100, 0}), kRed);
  ASSERT_EQ(At(image, {100, 0}), kRed);

  parent->SetActive(false);
  own->SetEnabled(false);
  image = Frame();
  EXPECT_EQ(At(image, {-100, 0}), kBlack);
  EXPECT_EQ(At(image, {100, 0}), kBlack);

  parent->SetActive(true);
  EXPECT_EQ(At(Frame(), {-100, 0}), kRed);
  EXPECT_TRUE(child->isActiveAndEnabled());
}

TEST_F(RenderSystemTest, UiLayerDrawsOnTopOfTheWorldAndABackgroundLayerBehindIt) {
  // The world square is nearest by z and the camera looks elsewhere: the UI is in design
  // units and still covers it.
  GameObject* eye = world_.CreateObject("Eye");
  eye->SetLocalPosition({500, 0, 0});
  eye->AddComponent<Camera>();
  Square("World", {500, 0, -100}, 200, kRedColor);
  GameObject* ui = world_.CreateObject("Canvas");
  ui->AddComponent<UiLayer>();
  Square("Badge", {50, 0, 100}, 100, kGreenColor, ui);
  GameObject* back = world_.CreateObject("Backdrop");
  back->AddComponent<UiLayer>()->background = true;
  Square("Sky", {0, 0, -500}, 720, kBlueColor, back);
  gfx::Image image = Frame();
  EXPECT_EQ(At(image, {60, 0}), kGreen);
  EXPECT_EQ(At(image, {-60, 0}), kRed);
  EXPECT_EQ(At(image, {0, 300}), kBlue);
}

TEST_F(RenderSystemTest, ScrollAreaClipsItsChildrenToItsView) {
  GameObject* ui = world_.CreateObject("Canvas");
  ui->AddComponent<UiLayer>();
  GameObject* area = world_.CreateObject("Scroll", ui);
  area->SetLocalPosition({0, 100, 0});
  GameObject* content = world_.CreateObject("Content", area);
  auto* scroll = area->AddComponent<ScrollArea>();
  scroll->viewSize = {300, 200};  // x -150 .. 150, y 0 .. 200
  scroll->contentLength = 1000;
  scroll->content = content;
  Square("Card", {0, 0, 0}, 600, kWhiteColor, content);
  Square("Outside", {0, -300, 0}, 100, kRedColor, ui);
  gfx::Image image = Frame();
  EXPECT_EQ(At(image, {0, 100}), kWhite);
  EXPECT_EQ(At(image, {-148, 2}), kWhite);
  EXPECT_EQ(At(image, {148, 198}), kWhite);
  EXPECT_EQ(At(image, {-153, 100}), kBlack);
  EXPECT_EQ(At(image, {153, 100}), kBlack);
  EXPECT_EQ(At(image, {0, 203}), kBlack);
  EXPECT_EQ(At(image, {0, -3}), kBlack);
  EXPECT_EQ(At(image, {0, -300}), kRed) << "drawables outside the area are not clipped";

  // Scrolled, the content moves but the window stays.
  // The card now spans y -450 .. 150.
  content->SetLocalPosition({0, -250, 0});
  image = Frame();
  EXPECT_EQ(At(image, {0, 145}), kWhite);
  EXPECT_EQ(At(image, {0, 155}), kBlack);
  EXPECT_EQ(At(image, {0, 2}), kWhite);
  EXPECT_EQ(At(image, {0, -3}), kBlack);
}

TEST_F(RenderSystemTest, WorldScrollAreaClipsThroughTheCamera) {
  GameObject* eye = world_.CreateObject("Eye");
  eye->SetLocalPosition({1000, 0, 0});
  eye->AddComponent<Camera>();
  GameObject* area = world_.CreateObject("Scroll");
  area->SetLocalPosition({1100, 0, 0});  // design (100, 0)
  GameObject* content = world_.CreateObject("Content", area);
  auto* scroll = area->AddComponent<ScrollArea>();
  scroll->viewSize = {100, 100};
  scroll->content = content;
  Square("Card", {0, 0, 0}, 400, kGreenColor, content);
  gfx::Image image = Frame();
  EXPECT_EQ(At(image, {100, 0}), kGreen);
  EXPECT_EQ(At(image, {140, 40}), kGreen);
  EXPECT_EQ(At(image, {160, 0}), kBlack);
  EXPECT_EQ(At(image, {40, 0}), kBlack);
}

TEST_F(RenderSystemTest, RendererClipRectLimitsWholeCommandsAndAnEmptyOneHidesThem) {
  // The backend alone: a clip in design units, whatever the layer and camera.
  renderer_->SetCamera({{500, 0}, 0, 1});
  gfx::Sprite world;
  world.picture = "white_square";
  world.position = {500, 0};
  world.width = world.height = 300;
  world.clipRect = gfx::ScreenRect{-50, -50, 50, 50};
  gfx::Text text;
  text.text = "CLIP";
  text.position = {0, 400};
  text.pixelSize = 80;
  text.clipRect = gfx::ScreenRect{-360, 400, 360, 640};  // only the upper half of the line
  gfx::Rect hidden;
  hidden.position = {0, -400};
  hidden.clipRect = gfx::ScreenRect{10, 10, 10, 50};
  renderer_->Submit(world);
  renderer_->Submit(text);
  renderer_->Submit(hidden);
  gfx::Rect free;  // after clipped ones: no clip left over
  free.position = {0, -200};
  free.color = {0, 0, 1, 1};
  renderer_->Submit(free);
  renderer_->Flush();
  gfx::Image image = renderer_->ReadPixels();
  EXPECT_EQ(At(image, {0, 0}), kWhite);
  EXPECT_EQ(At(image, {48, -48}), kWhite);
  EXPECT_EQ(At(image, {53, 0}), kBlack);
  EXPECT_EQ(At(image, {0, -400}), kBlack);
  EXPECT_EQ(At(image, {45, -245}), kBlue);
  EXPECT_EQ(renderer_->stats().skipped, 1);
  int above = 0, below = 0;
  for (int x = -200; x < 200; ++x)
    for (int dy = 1; dy < 40; ++dy) {
      above += At(image, {float(x), 400.0f + dy}) != kBlack;
      below += At(image, {float(x), 400.0f - dy}) != kBlack;
    }
  EXPECT_GT(above, 200);
  EXPECT_EQ(below, 0);
}

TEST_F(RenderSystemTest, KeepsItsOwnListOfDrawablesAsTheyComeAndGo) {
  GameObject* panel = world_.CreateObject("Panel");
  Square("A", {-200, 0, 0}, 40, kRedColor, panel);
  Sprite* b = Square("B", {0, 0, 0}, 40, kRedColor);
  Sprite* c = Square("C", {200, 0, 0}, 40, kRedColor);
  world_.CreateObject("Plain")->AddComponent<UiLayer>();  // not a drawable
  Frame();
  EXPECT_EQ(system_->drawableCount(), 3);

  panel->SetActive(false);
  b->SetEnabled(false);
  world_.Destroy(&c->gameObject());
  gfx::Image image = Frame();
  EXPECT_EQ(system_->drawableCount(), 0);
  EXPECT_EQ(At(image, {-200, 0}), kBlack);
  EXPECT_EQ(At(image, {200, 0}), kBlack);

  panel->SetActive(true);
  b->SetEnabled(true);
  image = Frame();
  EXPECT_EQ(system_->drawableCount(), 2);
  EXPECT_EQ(At(image, {-200, 0}), kRed);
  EXPECT_EQ(At(image, {0, 0}), kRed);

  // A system added to a world that is already running learns of what is there.
  RenderSystem late(*renderer_);
  world_.AddSystem(&late);
  EXPECT_EQ(late.drawableCount(), 2);
  world_.RemoveSystem(&late);
  EXPECT_EQ(late.drawableCount(), 0);
}

TEST_F(RenderSystemTest, ADrawableMovedUnderAUiLayerDrawsOnIt) {
  // The camera looks far away: in the world the square is out of sight, on the UI layer it
  // sits at design (100, 0). What the system knows of an object's ancestors must follow it.
  GameObject* eye = world_.CreateObject("Eye");
  eye->SetLocalPosition({5000, 0, 0});
  eye->AddComponent<Camera>();
  Sprite* s = Square("Badge", {100, 0, 0}, 60, kGreenColor);
  EXPECT_EQ(At(Frame(), {100, 0}), kBlack);

  GameObject* ui = world_.CreateObject("Canvas");
  ui->AddComponent<UiLayer>();
  s->gameObject().SetParent(ui, false);
  EXPECT_EQ(At(Frame(), {100, 0}), kGreen);

  // A layer that turns up later on an ancestor counts as well.
  GameObject* holder = world_.CreateObject("Holder");
  Sprite* t = Square("Late", {-100, 0, 0}, 60, kRedColor, holder);
  EXPECT_EQ(At(Frame(), {-100, 0}), kBlack);
  holder->AddComponent<UiLayer>();
  EXPECT_EQ(At(Frame(), {-100, 0}), kRed);
  EXPECT_TRUE(t->isActiveAndEnabled());
}

TEST_F(RenderSystemTest, WhatLiesOutsideTheViewIsNotSubmittedButAnEdgeInsideIsDrawn) {
  struct Case {
    const char* what;
    Vec3 at;
    float size;
    bool submitted;
  } cases[] = {
      {"far to the right", {2000, 0, 0}, 100, false},
      {"far below", {0, -3000, 0}, 100, false},
      {"centre outside, edge inside", {500, 0, 0}, 400, true},
      {"inside", {0, 0, 0}, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sprite* s = Square("Piece", c.at, c.size, kWhiteColor);
    gfx::Image image = Frame();
    EXPECT_EQ(renderer_->stats().submitted, c.submitted ? 1 : 0);
    if (c.submitted) {
      EXPECT_EQ(At(image, {340, 0}), c.at.x == 500 ? kWhite : kBlack);
    }
    world_.Destroy(&s->gameObject());
  }
  // A long tiled piece whose pivot is far off but which reaches into the view.
  GameObject* o = world_.CreateObject("Long");
  o->SetLocalPosition({0, -2000, 0});
  auto* piece = o->AddComponent<TiledSprite>();
  piece->picture = "white_square";
  piece->dimensions = {40, 2300};
  piece->tileLength = 40;
  gfx::Image image = Frame();
  EXPECT_EQ(renderer_->stats().submitted, 1);
  EXPECT_EQ(At(image, {0, 280}), kWhite);
  EXPECT_EQ(At(image, {0, 320}), kBlack);
}

TEST_F(RenderSystemTest, WarmUpRasterisesTheSceneAheadActiveOrNotAndPicturesToCome) {
  // Two pictures at sizes of their own, one on an object switched off for now.
  Sprite* on = Square("On", {-150, 0, 0}, 120, kRedColor);
  on->picture = "red_circle";
  Sprite* later = Square("Later", {150, 0, 0}, 90, kWhiteColor);
  later->gameObject().SetActive(false);
  world_.WarmUp();
  renderer_->FinishPreparing();

  gfx::Image image = Frame();
  later->gameObject().SetActive(true);
  image = Frame();
  gfx::TextureCacheStats stats = renderer_->cacheStats();
  EXPECT_EQ(stats.spriteTextures, 2);
  EXPECT_EQ(stats.spriteBakedAheadTotal, 2) << "a picture was rasterised in the frame";
  EXPECT_EQ(At(image, {150, 0}), kWhite);
  EXPECT_EQ(At(image, {-150, 0}), kRed);

  // A picture the sprite switches to later (the next background) is made ahead as well.
  world_.WarmUpPicture(*on, "green_over_blue");
  renderer_->FinishPreparing();
  on->SetPicture("green_over_blue");
  Frame();
  stats = renderer_->cacheStats();
  EXPECT_EQ(stats.spriteTextures, 3);
  EXPECT_EQ(stats.spriteBakedAheadTotal, 3);
}

}  // namespace
}  // namespace zb
