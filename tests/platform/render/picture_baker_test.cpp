// The picture baker: pictures rasterised ahead on its worker are the ones a frame would make
// itself, the aspect it learns from a file's declared size is the one the rasteriser gives,
// missing and broken pictures give nothing with one warning, and it can go with work still
// queued.
#include "platform/render/picture_baker.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/log.h"
#include "temp_dir.h"

namespace zb::gfx {
namespace {

const std::string kSprites = std::string(ZIGBEAT_TEST_FIXTURES) + "/sprites";

bool SamePixels(SDL_Surface* a, SDL_Surface* b) {
  if (!a || !b || a->w != b->w || a->h != b->h || a->format->format != b->format->format)
    return false;
  for (int y = 0; y < a->h; ++y)
    if (std::memcmp(static_cast<char*>(a->pixels) + y * a->pitch,
                    static_cast<char*>(b->pixels) + y * b->pitch,
                    static_cast<std::size_t>(a->w) * a->format->BytesPerPixel) != 0)
      return false;
  return true;
}

TEST(PictureBakerTest, APictureBakedAheadIsTheOneMadeNow) {
  PictureBaker ahead(kSprites), now(kSprites);
  ahead.BakeAhead("red_circle", 93);
  ahead.BakeAhead("red_circle", 93);  // once is enough
  ahead.Finish();
  SDL_Surface* baked = ahead.Take("red_circle", 93);
  SDL_Surface* made = now.Take("red_circle", 93);
  ASSERT_NE(baked, nullptr);
  EXPECT_EQ(baked->w, 93);
  EXPECT_TRUE(SamePixels(baked, made));
  EXPECT_EQ(ahead.bakedAheadTotal(), 1);
  EXPECT_EQ(now.bakedAheadTotal(), 0);
  // Taken once: a second take makes it again.
  SDL_Surface* again = ahead.Take("red_circle", 93);
  EXPECT_EQ(ahead.bakedAheadTotal(), 1);
  EXPECT_TRUE(SamePixels(again, made));
  SDL_FreeSurface(baked);
  SDL_FreeSurface(made);
  SDL_FreeSurface(again);
}

// The aspect of the picture as the rasteriser makes it 16 pixels wide.
float RasterisedAspect(const std::string& svg) {
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* probe = IMG_LoadSizedSVG_RW(rw, 16, 0);
  SDL_RWclose(rw);
  if (!probe) return 0;
  const float aspect = static_cast<float>(probe->w) / static_cast<float>(probe->h);
  SDL_FreeSurface(probe);
  return aspect;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A picture's aspect decides the sizes it is rasterised at: read from the size a file
// declares, it must be the rasteriser's own, for every way of declaring it (and for every
// picture the game ships), or a sprite would be drawn from a raster of another size.
TEST(PictureBakerTest, TheAspectOfADeclaredSizeIsTheRasterisersOwn) {
  const std::string body = R"(><rect width="10" height="10" fill="red"/></svg>)";
  const char* roots[] = {
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="720" height="1280" viewBox="0 0 720 1280")",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96")",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="40px" height="4px")",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width='517' height='300')",
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 647 1151")",
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="10,10,300,90")",
      R"(<svg xmlns="http://www.w3.org/2000/svg" stroke-width="3" width="33.5" viewBox="0 0 10 70")",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="10mm")",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="50%" height="100%" viewBox="0 0 30 60")",
      R"(<?xml version="1.0"?><!-- a comment --><svg xmlns="http://www.w3.org/2000/svg" width="7" height="9")",
  };
  const test::TempDir temp("zb-baker-aspect");
  PictureBaker baker(temp.path().string());
  int index = 0;
  for (const char* root : roots) {
    SCOPED_TRACE(root);
    const std::string name = "picture_" + std::to_string(index++);
    const std::string svg = root + body;
    std::ofstream(temp.path() / (name + ".svg")) << svg;
    ASSERT_FALSE(baker.Learn(name).missing);
    EXPECT_EQ(baker.Learn(name).aspect, RasterisedAspect(svg));
  }
  const std::filesystem::path shipped = std::filesystem::path(ZIGBEAT_TEST_ASSETS) / "sprites";
  PictureBaker game(shipped.string());
  for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
    if (entry.path().extension() != ".svg") continue;
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(game.Learn(entry.path().stem().string()).aspect,
              RasterisedAspect(ReadFile(entry.path())));
  }
}

TEST(PictureBakerTest, MissingAndBrokenPicturesGiveNothingWithOneWarningEach) {
  PictureBaker baker(kSprites);
  LogCapture log;
  for (const char* name : {"no_such_picture", "broken"}) {
    SCOPED_TRACE(name);
    baker.BakeAhead(name, 32);
    baker.Finish();
    EXPECT_EQ(baker.Take(name, 32), nullptr);
    EXPECT_TRUE(baker.Learn(name).missing);
  }
  EXPECT_EQ(log.lines(), 2) << log.text();
  EXPECT_TRUE(log.Contains("no_such_picture"));
  EXPECT_TRUE(log.Contains("broken.svg"));
}

// A picture name comes from a template a player may have made: one outside the sprites
// folder is refused even where a picture lies, and a pipe in the folder does not hang.
TEST(PictureBakerTest, PicturesOutsideTheFolderOrNotInAFileGiveNothingWithOneWarningEach) {
  namespace fs = std::filesystem;
  const test::TempDir temp("zb-baker");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "sprites");
  fs::copy_file(kSprites + "/red_circle.svg", dir / "outside.svg");
  fs::copy_file(kSprites + "/green_png.png", dir / "sprites" / "inside.png");
  ASSERT_EQ(mkfifo((dir / "sprites" / "pipe.svg").c_str(), 0600), 0);
  PictureBaker baker((dir / "sprites").string());
  LogCapture log;
  for (const char* name : {"../outside", "pipe"}) {
    SCOPED_TRACE(name);
    baker.BakeAhead(name, 32);
    EXPECT_EQ(baker.Take(name, 32), nullptr);
    EXPECT_TRUE(baker.Learn(name).missing);
  }
  EXPECT_EQ(log.lines(), 2) << log.text();
  EXPECT_TRUE(log.Contains("'../outside' names a file outside the sprites folder")) << log.text();
  EXPECT_TRUE(log.Contains("pipe.svg: not a regular file")) << log.text();
  // A PNG picture of the folder still draws.
  SDL_Surface* png = baker.Take("inside", 32);
  EXPECT_NE(png, nullptr);
  EXPECT_TRUE(baker.Learn("inside").isPng);
  SDL_FreeSurface(png);
}

// Without a worker (a build without threads) a picture asked for ahead is made when taken,
// and nothing waits for a worker that is not there.
TEST(PictureBakerTest, WithoutAWorkerPicturesAskedForAheadAreMadeWhenTaken) {
  PictureBaker ahead(kSprites, /*worker=*/false), now(kSprites);
  ahead.BakeAhead("red_circle", 93);
  ahead.BakeAhead("red_blue_halves", 300);
  EXPECT_TRUE(ahead.Done("red_circle", 93)) << "a take would not wait";
  ahead.Finish();  // returns at once
  SDL_Surface* taken = ahead.Take("red_circle", 93);
  SDL_Surface* made = now.Take("red_circle", 93);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->w, 93);
  EXPECT_TRUE(SamePixels(taken, made));
  EXPECT_EQ(ahead.bakedAheadTotal(), 0) << "nothing was made ahead";
  SDL_FreeSurface(taken);
  SDL_FreeSurface(made);
}

TEST(PictureBakerTest, GoesWithWorkStillQueued) {
  auto baker = std::make_unique<PictureBaker>(kSprites);
  for (int width = 200; width < 1200; width += 100) baker->BakeAhead("red_blue_halves", width);
  SDL_Surface* one = baker->Take("red_blue_halves", 1100);  // queued last: made at once
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->w, 1100);
  SDL_FreeSurface(one);
  baker.reset();  // must neither hang nor leak the rest
}

}  // namespace
}  // namespace zb::gfx
