// The window's icon: the shipped SVG rasterises to a square picture; a broken or missing one
// gives one warning naming it and no icon.
#include "platform/render/window_icon.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"

namespace zb::gfx {
namespace {

namespace fs = std::filesystem;

TEST(WindowIconTest, TheShippedIconIsASquarePictureWithColourInIt) {
  const std::string path = std::string(ZIGBEAT_TEST_ASSETS) + "/sprites/icon.svg";
  SDL_Surface* icon = LoadIconSurface(path);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->w, 256);
  EXPECT_EQ(icon->h, 256);
  // The centre of the ball's glow is not transparent.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(icon, SDL_PIXELFORMAT_RGBA32, 0);
  ASSERT_NE(rgba, nullptr);
  const auto* pixels = static_cast<const Uint8*>(rgba->pixels);
  EXPECT_GT(pixels[84 * rgba->pitch + 176 * 4 + 3], 200);
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(icon);
}

TEST(WindowIconTest, AMissingOrBrokenIconWarnsOnceNamingItAndGivesNone) {
  const fs::path dir = fs::temp_directory_path() / ("zb-icon-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "broken.svg") << "<svg this is not";
  for (const fs::path& file : {dir / "broken.svg", dir / "missing.svg"}) {
    LogCapture log;
    EXPECT_EQ(LoadIconSurface(file.string()), nullptr) << file;
    EXPECT_EQ(log.lines(), 1) << log.text();
    EXPECT_TRUE(log.Contains(file.string())) << log.text();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zb::gfx
