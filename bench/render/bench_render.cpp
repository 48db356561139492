// One offscreen 720x1280 frame of 300 visible sprites and 20 texts through the renderer,
// against the same sprites drawn by a bare SDL loop (same pictures rasterised at the same
// sizes beforehand, same transforms, SDL_RenderGeometry). Reports per-frame median and p99
// and the ratio ours / bare (aim: at most 1.3).
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render/renderer.h"
#include "platform/render/texture_cache.h"

namespace {

using zb::Vec2;

const char* const kPictures[] = {"ball", "line_conner", "line_jump", "line_conner_star", "dot"};
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Scene {
  std::vector<zb::gfx::Sprite> sprites;
  std::vector<zb::gfx::Text> texts;
};

Scene MakeScene() {
  Scene scene;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(-330, 330), y(-610, 610), angle(0, 360), size(40, 120);
  for (int i = 0; i < 300; ++i) {
    zb::gfx::Sprite s;
    s.picture = kPictures[i % 5];
    s.position = {x(rng), y(rng)};
    s.rotation = angle(rng);
    // A handful of sizes, as a real frame has (pieces and balls come in few sizes).
    s.width = s.height = std::round(size(rng) / 20) * 20;
    s.color = {0.3f + (i % 7) * 0.1f, 0.9f, 1.0f, 1};
    scene.sprites.push_back(s);
  }
  for (int i = 0; i < 20; ++i) {
    zb::gfx::Text t;
    t.text = i % 2 ? "PERFECT" : "SCORE " + std::to_string(100 + i);
    t.position = {x(rng) * 0.5f, y(rng)};
    t.pixelSize = 30 + (i % 4) * 10;
    scene.texts.push_back(t);
  }
  return scene;
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

// The bare loop: its own software renderer and textures made up front.
class BareFrame {
 public:
  explicit BareFrame(const Scene& scene) : scene_(scene) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_RGBA32);
    sdl_ = SDL_CreateSoftwareRenderer(surface_);
    TTF_Init();
    for (const auto& s : scene.sprites) {
      int px = zb::gfx::QuantisedPixelSize(s.width);
      std::string key = s.picture + "@" + std::to_string(px);
      if (textures_.count(key)) continue;
      std::ifstream in(std::string(ZIGBEAT_TEST_ASSETS) + "/sprites/" + s.picture + ".svg");
      std::stringstream buffer;
      buffer << in.rdbuf();
      std::string svg = buffer.str();
      SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
      SDL_Surface* raster = IMG_LoadSizedSVG_RW(rw, px, 0);
      SDL_RWclose(rw);
      textures_[key] = raster ? SDL_CreateTextureFromSurface(sdl_, raster) : nullptr;
      SDL_FreeSurface(raster);
    }
    for (const auto& t : scene.texts) {
      TTF_Font* font = TTF_OpenFont(kFont, static_cast<int>(t.pixelSize));
      SDL_Surface* raster =
          font ? TTF_RenderUTF8_Blended(font, t.text.c_str(), {255, 255, 255, 255}) : nullptr;
      texts_.push_back(raster ? SDL_CreateTextureFromSurface(sdl_, raster) : nullptr);
      text_sizes_.push_back(raster ? Vec2{float(raster->w), float(raster->h)} : Vec2{});
      SDL_FreeSurface(raster);
      if (font) TTF_CloseFont(font);
    }
    for (auto& [key, tex] : textures_)
      if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    for (auto* tex : texts_)
      if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  }
  ~BareFrame() {
    for (auto& [key, tex] : textures_) SDL_DestroyTexture(tex);
    for (auto* tex : texts_) SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(sdl_);
    SDL_FreeSurface(surface_);
    TTF_Quit();
  }

  void Draw() {
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_);
    for (const auto& s : scene_.sprites) {
      SDL_Texture* tex =
          textures_[s.picture + "@" + std::to_string(zb::gfx::QuantisedPixelSize(s.width))];
      Quad(tex, s.position, s.rotation, s.width, s.height, s.color);
    }
    for (size_t i = 0; i < scene_.texts.size(); ++i) {
      const auto& t = scene_.texts[i];
      Quad(texts_[i], t.position, 0, text_sizes_[i].x, text_sizes_[i].y, t.color);
    }
    SDL_RenderFlush(sdl_);
  }

 private:
  void Quad(SDL_Texture* tex, Vec2 c, float rotation, float w, float h, zb::Color color) {
    float r = rotation * zb::kDegToRad, cs = std::cos(r), sn = std::sin(r);
    SDL_Color col{Uint8(std::min(color.r, 1.f) * 255), Uint8(std::min(color.g, 1.f) * 255),
                  Uint8(std::min(color.b, 1.f) * 255), Uint8(std::min(color.a, 1.f) * 255)};
    const float corners[4][4] = {
        {-w / 2, h / 2, 0, 0}, {w / 2, h / 2, 1, 0}, {w / 2, -h / 2, 1, 1}, {-w / 2, -h / 2, 0, 1}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
      float lx = corners[i][0], ly = corners[i][1];
      v[i].position = {360 + c.x + cs * lx - sn * ly, 640 - (c.y + sn * lx + cs * ly)};
      v[i].color = col;
      v[i].tex_coord = {corners[i][2], corners[i][3]};
    }
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(sdl_, tex, v, 4, idx, 6);
  }

  const Scene& scene_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::map<std::string, SDL_Texture*> textures_;
  std::vector<SDL_Texture*> texts_;
  std::vector<Vec2> text_sizes_;
};

void OursFrame(zb::gfx::Renderer& renderer, const Scene& scene) {
  for (const auto& s : scene.sprites) renderer.Submit(s);
  for (const auto& t : scene.texts) renderer.Submit(t);
  renderer.Flush();
}

std::unique_ptr<zb::gfx::Renderer> OpenOurs() {
  zb::gfx::RenderSettings settings;
  settings.assetsDir = ZIGBEAT_TEST_ASSETS;
  return zb::gfx::Renderer::OpenOffscreen(settings);
}

// Both loops in the same run, frame by frame, so machine noise hits them alike.
void BM_FrameOursVersusBare(benchmark::State& state) {
  Scene scene = MakeScene();
  auto ours = OpenOurs();
  BareFrame bare(scene);
  OursFrame(*ours, scene);  // rasterise once, as a running game already has
  if (ours->stats().drawn != 320) state.SkipWithError("not every command was drawn");
  bare.Draw();
  std::vector<double> ours_us, bare_us;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    OursFrame(*ours, scene);
    auto t1 = Clock::now();
    bare.Draw();
    auto t2 = Clock::now();
    ours_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    bare_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  if (ours_us.empty()) return;
  double ours_median = Percentile(ours_us, 0.5), bare_median = Percentile(bare_us, 0.5);
  state.counters["ours_median_us"] = ours_median;
  state.counters["ours_p99_us"] = Percentile(ours_us, 0.99);
  state.counters["bare_median_us"] = bare_median;
  state.counters["bare_p99_us"] = Percentile(bare_us, 0.99);
  state.counters["ratio"] = ours_median / bare_median;
}
BENCHMARK(BM_FrameOursVersusBare)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The renderer's own frame alone (submit + cull + draw), for the regular report.
void BM_FrameOurs(benchmark::State& state) {
  Scene scene = MakeScene();
  auto ours = OpenOurs();
  OursFrame(*ours, scene);
  for (auto _ : state) OursFrame(*ours, scene);
}
BENCHMARK(BM_FrameOurs)->Unit(benchmark::kMillisecond);

// The cost the renderer adds on top of drawing: submitting and culling 320 commands on the
// null target.
void BM_SubmitAndCullNull(benchmark::State& state) {
  Scene scene = MakeScene();
  zb::gfx::RenderSettings settings;
  auto null = zb::gfx::Renderer::OpenNull(settings);
  for (auto _ : state) OursFrame(*null, scene);
}
BENCHMARK(BM_SubmitAndCullNull)->Unit(benchmark::kMicrosecond);

// A verdict text that changes every frame (a new count each tap) against one that stays
// (same length): the frame with the new string should cost little more than the other.
// range(1) = 1 draws in a window (run under a display, e.g. Xvfb), without vsync.
void BM_TextFrame(benchmark::State& state) {
  std::unique_ptr<zb::gfx::Renderer> ours;
  if (state.range(1)) {
    zb::gfx::RenderSettings settings;
    settings.assetsDir = ZIGBEAT_TEST_ASSETS;
    zb::gfx::WindowSettings window;
    window.vsync = false;
    ours = zb::gfx::Renderer::OpenWindow(window, settings);
    if (!ours) {
      state.SkipWithError("no window (no display)");
      return;
    }
  } else {
    ours = OpenOurs();
  }
  bool changing = state.range(0) != 0;
  zb::gfx::Text t;
  t.position = {0, 300};
  t.pixelSize = 60;
  t.text = "PERFECT x10";
  ours->Submit(t);
  ours->Flush();
  int n = 0;
  for (auto _ : state) {
    if (changing) t.text = "PERFECT x" + std::to_string(10 + ++n % 90);  // as long as x10
    ours->Submit(t);
    ours->Flush();
  }
}
BENCHMARK(BM_TextFrame)
    ->ArgNames({"changing", "window"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
