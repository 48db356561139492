// Prepared pictures go into their textures a band of rows at a time, so that no frame copies
// a whole full-window picture; what shows is still the whole picture.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/render/texture_cache.h"

namespace zb::gfx {
namespace {

// A software renderer drawing into a small surface whose pixels the test reads.
class SpriteUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(target_, nullptr);
    sdl_ = SDL_CreateSoftwareRenderer(target_);
    ASSERT_NE(sdl_, nullptr);
    cache_ = std::make_unique<SpriteCache>(sdl_, std::string(ZIGBEAT_TEST_FIXTURES) + "/sprites",
                                           64u << 20);
  }
  void TearDown() override {
    cache_.reset();
    SDL_DestroyRenderer(sdl_);
    SDL_FreeSurface(target_);
  }
  // The texture drawn over the whole 8 x 8 target, on black: the target's pixel (x, y).
  SDL_Color Drawn(const TextureView& view, int x, int y) {
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_);
    SDL_RenderCopy(sdl_, view.texture, nullptr, nullptr);
    SDL_RenderFlush(sdl_);
    const Uint32 pixel = static_cast<const Uint32*>(target_->pixels)[y * target_->w + x];
    SDL_Color c;
    SDL_GetRGBA(pixel, target_->format, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
  // Its top rows and its bottom rows.
  std::pair<SDL_Color, SDL_Color> TopAndBottom(const TextureView& view) {
    return {Drawn(view, 4, 1), Drawn(view, 4, 6)};
  }
  SDL_Surface* target_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<SpriteCache> cache_;
};

bool IsRed(SDL_Color c) {
  return c.r > 240 && c.g < 16 && c.b < 16;
}
bool IsBlue(SDL_Color c) {
  return c.r < 16 && c.g < 16 && c.b > 240;
}

// With no time left in the frame, a 1000-pixel picture (4 MB) takes one band a frame and
// is kept only once every band is in: top red, bottom blue, nothing left black.
TEST_F(SpriteUpload, ALargePictureGoesUpOverSeveralFramesAndArrivesWhole) {
  cache_->Prepare("red_blue_rows", 1000, 1000);
  cache_->FinishPreparing();
  int frames = 0;
  while (cache_->preparingCount() > 0 && frames < 100) {
    cache_->UploadPrepared(std::chrono::steady_clock::duration::zero());
    cache_->EndFrame();
    ++frames;
  }
  EXPECT_EQ(cache_->preparingCount(), 0);
  EXPECT_GE(frames, 8) << "a 4 MB picture went up in too few bands";
  EXPECT_EQ(cache_->textureCount(), 1);
  const TextureView view = cache_->Get("red_blue_rows", 1000, 1000);
  ASSERT_NE(view.texture, nullptr);
  EXPECT_GE(view.height, 1000);
  const auto [top, bottom] = TopAndBottom(view);
  EXPECT_TRUE(IsRed(top)) << int(top.r) << "," << int(top.g) << "," << int(top.b);
  EXPECT_TRUE(IsBlue(bottom)) << int(bottom.r) << "," << int(bottom.g) << "," << int(bottom.b);
  EXPECT_EQ(cache_->rasterisedTotal(), 1);
}

// A picture needed at once while it is on its way up is finished in that frame from the
// raster already made, not rasterised again; a picture released meanwhile still arrives.
TEST_F(SpriteUpload, APictureNeededWhileGoingUpIsFinishedAtOnce) {
  cache_->Prepare("red_blue_rows", 1000, 1000);
  cache_->FinishPreparing();
  cache_->UploadPrepared(std::chrono::steady_clock::duration::zero());  // one band in
  ASSERT_EQ(cache_->preparingCount(), 1);
  cache_->Release("red_blue_rows");
  const TextureView view = cache_->Get("red_blue_rows", 1000, 1000);
  ASSERT_NE(view.texture, nullptr);
  EXPECT_EQ(cache_->preparingCount(), 0);
  EXPECT_EQ(cache_->rasterisedTotal(), 1);
  EXPECT_EQ(cache_->bakedAheadTotal(), 1);
  const auto [top, bottom] = TopAndBottom(view);
  EXPECT_TRUE(IsRed(top));
  EXPECT_TRUE(IsBlue(bottom));
}

// A large picture let go lends its texture to the next picture of its size (making a
// full-window texture costs a software GL milliseconds), which fills all of it: nothing of
// the old picture shows through. A scene left takes the spare textures with it.
TEST_F(SpriteUpload, ALetGoTextureIsFilledAgainByTheNextPictureOfItsSize) {
  auto upload = [&](const std::string& name) {
    cache_->Prepare(name, 1000, 1000);
    cache_->FinishPreparing();
    while (cache_->preparingCount() > 0) cache_->UploadPrepared(std::chrono::hours(1));
    return cache_->Get(name, 1000, 1000);
  };
  const TextureView rows = upload("red_blue_rows");
  ASSERT_NE(rows.texture, nullptr);
  cache_->EndFrame();
  cache_->EndFrame();
  cache_->Release("red_blue_rows");
  EXPECT_EQ(cache_->textureCount(), 0);

  const TextureView circle = upload("red_circle");
  ASSERT_NE(circle.texture, nullptr);
  EXPECT_EQ(circle.texture, rows.texture) << "the spare texture was not taken";
  // The circle's corners are clear: the black behind shows, not the old red and blue.
  const SDL_Color topLeft = Drawn(circle, 0, 0), bottomRight = Drawn(circle, 7, 7);
  EXPECT_FALSE(IsRed(topLeft) || IsBlue(topLeft));
  EXPECT_FALSE(IsRed(bottomRight) || IsBlue(bottomRight));
  EXPECT_TRUE(IsRed(Drawn(circle, 4, 4)));

  cache_->EndFrame();
  cache_->EndFrame();
  cache_->Release("red_circle");
  cache_->SceneLeft();
  cache_->EndFrame();
  const TextureView again = upload("red_blue_rows");
  EXPECT_NE(again.texture, nullptr);
  EXPECT_EQ(cache_->textureCount(), 1);
}

// In a window a sprite that grows is drawn from the size it has while the worker makes the
// new one: no frame rasterises; once uploaded, the new size is drawn. The first size of a
// picture is still made at once (nothing could stand in for it).
TEST_F(SpriteUpload, AGrowingSpriteIsDrawnFromTheSizeItHasWhileTheNewOneIsMade) {
  cache_->SetStandIns(true);
  const TextureView small = cache_->Get("red_blue_rows", 100, 100);
  ASSERT_NE(small.texture, nullptr);
  EXPECT_EQ(cache_->rasterisedTotal(), 1);

  const TextureView standIn = cache_->Get("red_blue_rows", 400, 400);
  EXPECT_EQ(standIn.texture, small.texture);
  EXPECT_EQ(cache_->rasterisedTotal(), 1);
  EXPECT_EQ(cache_->preparingCount(), 1);
  EXPECT_EQ(cache_->Get("red_blue_rows", 400, 400).texture, small.texture) << "asked again";
  EXPECT_EQ(cache_->preparingCount(), 1);

  cache_->FinishPreparing();
  while (cache_->preparingCount() > 0) cache_->UploadPrepared(std::chrono::hours(1));
  const TextureView large = cache_->Get("red_blue_rows", 400, 400);
  EXPECT_NE(large.texture, small.texture);
  EXPECT_GE(large.width, 400);
  EXPECT_EQ(cache_->bakedAheadTotal(), 1);
  // Drawn smaller than any size it has, the nearest larger one stands in.
  EXPECT_EQ(cache_->Get("red_blue_rows", 60, 60).texture, small.texture);
}

}  // namespace
}  // namespace zb::gfx
