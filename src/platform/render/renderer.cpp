#include "platform/render/renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <optional>
#include <type_traits>

#include "platform/compat/threads.h"
#include "platform/log.h"
#include "platform/render/png_file.h"
#include "platform/render/texture_cache.h"
#include "platform/render/window_geometry.h"
#include "platform/render/window_icon.h"
#include "platform/render/x11_errors.h"
#include "platform/startup_marks.h"

namespace zb::gfx {

namespace {

constexpr int kMaxTiles = 4096;  // a tile length far below the width must not stall a frame
constexpr int kDotTextureSize = 64;
// The time a frame may spend uploading pictures rasterised ahead: a few a frame (or a few
// bands of a large one), so that a scene's loading frames keep to the display's rate.
constexpr std::chrono::milliseconds kUploadBudget{2};
// Pictures prepared for later while nothing waits for them (the next background) go up
// slower still: a frame of play keeps its own work well under the refresh.
constexpr std::chrono::milliseconds kUploadAheadBudget{1};
// A frame whose own work before its Flush took longer leaves those uploads to the next
// (the game's whole frame keeps to a few milliseconds); never more than a few frames in a
// row, so that the pictures still arrive on a slow machine.
constexpr std::chrono::milliseconds kWorkBeforeUploads{2};
constexpr int kUploadsPutOffAtMost = 3;
// How long a window manager has to make the window full screen, as the desktop's size.
constexpr std::chrono::milliseconds kFullscreenAnswerTime{1500};

std::uint8_t ToByte(float v) {
  v = v < 0 ? 0 : (v > 1 ? 1 : v);
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

SDL_Color ToSdl(Color c, float alphaFactor = 1) {
  return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(Clamp01(c.a) * alphaFactor)};
}

SDL_BlendMode ToSdl(BlendMode mode) {
  return mode == BlendMode::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

// Local (command) coordinates -> output pixels inside the viewport, as one affine map.
struct Affine {
  float ax, bx, cx, ay, by, cy;
  SDL_FPoint operator()(float lx, float ly) const {
    return {ax * lx + bx * ly + cx, ay * lx + by * ly + cy};
  }
};

// One layer's view: its camera (identity for Ui) and the letterbox scale.
struct PassView {
  Camera camera;
  float scale = 1;   // viewport pixels per design unit
  float unitPx = 1;  // viewport pixels per layer unit

  PassView(const Camera& c, float s) : camera(c), scale(s) {
    if (camera.zoom <= 0) camera.zoom = 1;
    unitPx = scale / camera.zoom;
  }
  SDL_FPoint ToPixel(Vec2 p) const {
    Vec2 d = WorldToDesign(camera, p);
    return {(d.x + kDesignWidth * 0.5f) * scale, (kDesignHeight * 0.5f - d.y) * scale};
  }
  Affine At(Vec2 centre, float rotation) const {
    float phi = (rotation - camera.rollDegrees) * kDegToRad;
    float c = std::cos(phi) * unitPx, s = std::sin(phi) * unitPx;
    SDL_FPoint o = ToPixel(centre);
    return {c, -s, o.x, -s, -c, o.y};
  }
  bool Visible(Vec2 centre, float radius) const { return CircleInView(camera, centre, radius); }
};

// Bounding circle of a set of points widened by `margin`.
template <typename Points, typename Get>
void BoundingCircle(const Points& points, Get get, float margin, Vec2& centre, float& radius) {
  Vec2 lo = get(points.front()), hi = lo;
  for (const auto& p : points) {
    Vec2 v = get(p);
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
  }
  centre = (lo + hi) * 0.5f;
  radius = (hi - lo).Length() * 0.5f + margin;
}

}  // namespace

Rgba8 Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

struct Renderer::Impl {
  RenderTarget target = RenderTarget::Null;
  RenderSettings settings;
  SDL_Window* window = nullptr;
  SDL_Renderer* sdl = nullptr;
  SDL_Surface* surface = nullptr;
  bool videoStarted = false;
  bool vsync = false;
  bool fullscreen = false;
  // When full screen was last asked for and the window's real size did not show it yet.
  std::optional<std::chrono::steady_clock::time_point> fullscreenAskedAt;
  PresentTiming lastPresent;
  std::unique_ptr<SpriteCache> sprites;
  std::unique_ptr<TextCache> texts;
  SDL_Texture* dot = nullptr;
  Camera camera;
  std::vector<DrawCommand> list;
  RenderStats stats;
  // What the output shows now, to tell a frame that would change nothing.
  std::vector<DrawCommand> shown;
  Camera shownCamera;
  Vec2 shownOutput;
  bool redrawNeeded = true;  // nothing drawn yet, or the window needs its picture again
  bool hidden = false;       // minimised or hidden: nothing to draw for
  long presentedTotal = 0;
  std::chrono::steady_clock::time_point frameStart;  // set by BeginFrame
  bool frameStarted = false;
  int uploadsPutOff = 0;  // frames in a row that left their uploads to the next
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  std::vector<Vec2> trailPoints;  // a trail's merged points, kept between draws
  std::vector<float> trailAlong;  // and the length of the path up to each of them
  std::vector<Layer> layers;      // the layer of each command of the list being drawn

  ~Impl() {
    texts.reset();
    sprites.reset();
    if (dot) SDL_DestroyTexture(dot);
    if (sdl) SDL_DestroyRenderer(sdl);
    if (surface) SDL_FreeSurface(surface);
    if (window) SDL_DestroyWindow(window);
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Start() {
    std::string spritesDir = settings.assetsDir + "/sprites";
    texts = std::make_unique<TextCache>(sdl, settings.fontPath, settings.textCacheBytes);
    if (!sdl) return true;
    sprites =
        std::make_unique<SpriteCache>(sdl, spritesDir, settings.spriteCacheBytes, settings.baker);
    dot = MakeDotTexture();
    return true;
  }

  // The one particle texture: a white disc whose alpha falls off smoothly to the rim.
  SDL_Texture* MakeDotTexture() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kDotTextureSize, kDotTextureSize, 32,
                                                    SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    for (int y = 0; y < kDotTextureSize; ++y) {
      auto* row = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
      for (int x = 0; x < kDotTextureSize; ++x) {
        float dx = (x + 0.5f) / kDotTextureSize * 2 - 1, dy = (y + 0.5f) / kDotTextureSize * 2 - 1;
        float t = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
        float alpha = t * t * (3 - 2 * t);
        row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
        row[x * 4 + 3] = ToByte(alpha);
      }
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(sdl, s);
    SDL_FreeSurface(s);
    if (texture) {
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    return texture;
  }

  Vec2 OutputSize() const {
    if (!sdl) return {kDesignWidth, kDesignHeight};
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
  }

  void Geometry(SDL_Texture* texture, BlendMode blend) {
    if (vertices.empty()) return;
    if (texture) {
      SDL_SetTextureBlendMode(texture, ToSdl(blend));
    } else {
      SDL_SetRenderDrawBlendMode(sdl, ToSdl(blend));
    }
    SDL_RenderGeometry(sdl, texture, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
    ++stats.geometryCalls;
  }

  // Appends a quad with corners (x0, y0)-(x1, y1) in local units, texture coordinates
  // (u0, v0) at the top-left and (u1, v1) at the bottom-right.
  void Quad(const Affine& m, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
            float v1, SDL_Color color) {
    int base = static_cast<int>(vertices.size());
    vertices.push_back({m(x0, y1), color, {u0, v0}});
    vertices.push_back({m(x1, y1), color, {u1, v0}});
    vertices.push_back({m(x1, y0), color, {u1, v1}});
    vertices.push_back({m(x0, y0), color, {u0, v1}});
    for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
  }

  void BeginBatch() {
    vertices.clear();
    indices.clear();
  }

  // Each Draw returns false when the command was skipped as outside the view; it counts
  // missing pictures itself.
  bool Draw(const PassView& view, const Sprite& c) {
    if (!view.Visible(c.position, 0.5f * std::hypot(c.width, c.height))) return false;
    if (!sdl) return true;
    float x0 = Clamp01(c.clip.x0), y0 = Clamp01(c.clip.y0);
    float x1 = Clamp01(c.clip.x1), y1 = Clamp01(c.clip.y1);
    if (x1 <= x0 || y1 <= y0) return true;
    bool waiting = false;
    TextureView tex = sprites->Get(c.picture, std::fabs(c.width) * view.unitPx,
                                   std::fabs(c.height) * view.unitPx, &waiting);
    if (!tex) {
      ++stats.missing;
      stats.waiting += waiting;
      return true;
    }
    BeginBatch();
    // The clip cuts the quad and the picture alike, so the visible part is not squashed.
    Quad(view.At(c.position, c.rotation), (x0 - 0.5f) * c.width, (y0 - 0.5f) * c.height,
         (x1 - 0.5f) * c.width, (y1 - 0.5f) * c.height, x0, 1 - y1, x1, 1 - y0, ToSdl(c.color));
    Geometry(tex.texture, c.blend);
    return true;
  }

  bool Draw(const PassView& view, const TiledSprite& c) {
    if (!view.Visible(c.position, 0.5f * std::hypot(c.width, c.length))) return false;
    if (!sdl || c.length <= 0) return true;
    float tile = c.tileLength > 0 ? c.tileLength : std::fabs(c.width);
    if (tile <= 0) return true;
    bool waiting = false;
    TextureView tex =
        sprites->Get(c.picture, std::fabs(c.width) * view.unitPx, tile * view.unitPx, &waiting);
    if (!tex) {
      ++stats.missing;
      stats.waiting += waiting;
      return true;
    }
    Affine m = view.At(c.position, c.rotation);
    SDL_Color color = ToSdl(c.color);
    float halfW = c.width * 0.5f, end = c.length * 0.5f;
    // Counted as a float first: a length far beyond its tile would not fit an int.
    const float count = std::ceil(c.length / tile - 1e-4f);
    const int tiles = count < static_cast<float>(kMaxTiles) ? static_cast<int>(count) : kMaxTiles;
    BeginBatch();
    for (int i = 0; i < tiles; ++i) {
      float start = -end + i * tile;
      float stop = std::min(start + tile, end);
      // The picture's bottom is the tile's start; a short last tile shows its lower part.
      Quad(m, -halfW, start, halfW, stop, 0, 1 - (stop - start) / tile, 1, 1, color);
    }
    Geometry(tex.texture, c.blend);
    return true;
  }

  // The font pixel size a text is rendered at through a view.
  static int TextRasterPx(const PassView& view, const Text& c) {
    float fontPx = c.pixelSize * std::fabs(c.scale) * view.unitPx;
    // A steady text gets its exact pixel size; an animated one reuses the 1.25 ladder.
    return std::fabs(c.scale - 1) < 1e-3f ? std::max(1, static_cast<int>(std::lround(fontPx)))
                                          : QuantisedPixelSize(fontPx);
  }

  float LetterboxScale() const {
    if (!sdl) return 1;
    Vec2 out = OutputSize();
    return Letterbox::Fit(out.x, out.y).scale;
  }

  void Prepare(const DrawCommand& command, bool showWhenReady) {
    if (!sdl) return;
    const PassView view(LayerOf(command) == Layer::World ? camera : Camera{}, LetterboxScale());
    if (auto* s = std::get_if<Sprite>(&command)) {
      sprites->Prepare(s->picture, std::fabs(s->width) * view.unitPx,
                       std::fabs(s->height) * view.unitPx, showWhenReady);
    } else if (auto* t = std::get_if<TiledSprite>(&command)) {
      float tile = t->tileLength > 0 ? t->tileLength : std::fabs(t->width);
      if (tile > 0)
        sprites->Prepare(t->picture, std::fabs(t->width) * view.unitPx, tile * view.unitPx,
                         showWhenReady);
    } else if (auto* text = std::get_if<Text>(&command)) {
      if (!text->text.empty() && text->pixelSize > 0 && text->scale != 0) {
        int px = TextRasterPx(view, *text);
        if (!texts->Lay(text->text, px, text->align)) texts->Get(text->text, px, text->align);
      }
    }
  }

  bool Draw(const PassView& view, const Text& c) {
    if (c.text.empty() || c.pixelSize <= 0 || c.scale == 0) return true;
    float size = c.pixelSize * std::fabs(c.scale);
    // Bound the box before rendering the text: no glyph of the font is wider than 1 em.
    int lines = 1;
    std::size_t longest = 0, run = 0;
    for (char ch : c.text) {
      if (ch == '\n') {
        ++lines;
        run = 0;
      } else {
        longest = std::max(longest, ++run);
      }
    }
    float halfW = 0.5f * size * static_cast<float>(longest);
    float halfH = 0.6f * size * static_cast<float>(lines);
    float shift = c.align == TextAlign::Left ? halfW : (c.align == TextAlign::Right ? -halfW : 0);
    Vec2 centre = c.position + Rotate({shift, 0}, c.rotation);
    if (!view.Visible(centre, std::hypot(halfW, halfH))) return false;
    if (!sdl) return true;
    int rasterPx = TextRasterPx(view, c);
    float unitsPerPx = size / static_cast<float>(rasterPx);
    if (const TextCache::Layout* laid = texts->Lay(c.text, rasterPx, c.align)) {
      const TextCache::Layout& layout = *laid;
      // Glyphs from the size's atlas, one quad each, in one batch.
      float w = layout.width * unitsPerPx, h = layout.height * unitsPerPx;
      float x0 = c.align == TextAlign::Left ? 0 : (c.align == TextAlign::Right ? -w : -w * 0.5f);
      float top = h * 0.5f, inv = 1.0f / static_cast<float>(layout.side);
      Affine m = view.At(c.position, c.rotation);
      SDL_Color color = ToSdl(c.color);
      BeginBatch();
      for (const TextCache::GlyphQuad& q : layout.quads) {
        float gx0 = x0 + q.x * unitsPerPx, gy1 = top - q.y * unitsPerPx;
        float gx1 = gx0 + q.source.w * unitsPerPx, gy0 = gy1 - q.source.h * unitsPerPx;
        Quad(m, gx0, gy0, gx1, gy1, q.source.x * inv, q.source.y * inv,
             (q.source.x + q.source.w) * inv, (q.source.y + q.source.h) * inv, color);
      }
      Geometry(layout.texture, BlendMode::Normal);
      return true;
    }
    TextureView tex = texts->Get(c.text, rasterPx, c.align);
    if (!tex) {
      ++stats.missing;
      return true;
    }
    float w = tex.width * unitsPerPx, h = tex.height * unitsPerPx;
    float x0 = c.align == TextAlign::Left ? 0 : (c.align == TextAlign::Right ? -w : -w * 0.5f);
    BeginBatch();
    Quad(view.At(c.position, c.rotation), x0, -h * 0.5f, x0 + w, h * 0.5f, 0, 0, 1, 1,
         ToSdl(c.color));
    Geometry(tex.texture, BlendMode::Normal);
    return true;
  }

  bool Draw(const PassView& view, const Particles& c) {
    if (c.dots.empty()) return true;
    float biggest = 0;
    for (const Particle& p : c.dots) biggest = std::max(biggest, std::fabs(p.size));
    Vec2 centre;
    float radius;
    BoundingCircle(
        c.dots, [](const Particle& p) { return p.position; }, biggest * 0.5f, centre, radius);
    if (!view.Visible(centre, radius)) return false;
    if (!sdl || !dot) return true;
    BeginBatch();
    Affine screen = view.At({0, 0}, view.camera.rollDegrees);  // dots stay upright
    for (const Particle& p : c.dots) {
      float half = std::fabs(p.size) * 0.5f;
      if (half <= 0 || !view.Visible(p.position, half)) continue;
      SDL_FPoint o = view.ToPixel(p.position);
      Affine m = screen;
      m.cx = o.x;
      m.cy = o.y;
      Quad(m, -half, -half, half, half, 0, 0, 1, 1, ToSdl(p.color));
    }
    Geometry(dot, c.blend);
    return true;
  }

  bool Draw(const PassView& view, const Trail& c) {
    // The merged points' count and bounds first, in a plain loop and with nothing to
    // allocate: a trail at a high frame rate has hundreds of points, and without a picture
    // to draw (or out of view) nothing more is needed of them.
    const Vec2* all = c.points.data();
    const std::size_t count = c.points.size();
    std::size_t kept = 0;
    Vec2 last, lo, hi;
    for (std::size_t i = 0; i < count; ++i) {
      const Vec2 p = all[i];
      if (kept > 0) {
        const float dx = p.x - last.x, dy = p.y - last.y;
        const float squared = dx * dx + dy * dy;
        // The square root (the merge's own test) only near the thousandth of a unit: far
        // from it the square alone tells, and the root is most of this loop's time.
        const bool apart = squared >= 4e-6f     ? true
                           : squared <= 2.5e-7f ? false
                                                : std::sqrt(squared) > 1e-3f;
        if (!apart) continue;
        // std::min and std::max, written out (a debug build calls them for every point).
        lo = {p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y};
        hi = {hi.x < p.x ? p.x : hi.x, hi.y < p.y ? p.y : hi.y};
      } else {
        lo = hi = p;
      }
      last = p;
      ++kept;
    }
    if (kept < 2) return true;
    const Vec2 centre = (lo + hi) * 0.5f;
    const float radius =
        (hi - lo).Length() * 0.5f + 0.5f * std::max(std::fabs(c.startWidth), std::fabs(c.endWidth));
    if (!view.Visible(centre, radius)) return false;
    if (!sdl) return true;
    std::vector<Vec2>& points = trailPoints;
    points.clear();
    for (std::size_t i = 0; i < count; ++i)
      if (points.empty() || (all[i] - points.back()).Length() > 1e-3f) points.push_back(all[i]);
    std::vector<float>& along = trailAlong;
    along.assign(points.size(), 0);
    for (std::size_t i = 1; i < points.size(); ++i)
      along[i] = along[i - 1] + (points[i] - points[i - 1]).Length();
    float total = along.back();
    auto normalOf = [](Vec2 a, Vec2 b) {
      Vec2 d = b - a;
      float len = d.Length();
      return Vec2{-d.y / len, d.x / len};
    };
    BeginBatch();
    for (std::size_t i = 0; i < points.size(); ++i) {
      Vec2 nIn = normalOf(points[i == 0 ? 0 : i - 1], points[i == 0 ? 1 : i]);
      Vec2 nOut = i + 1 < points.size() ? normalOf(points[i], points[i + 1]) : nIn;
      Vec2 n = nIn + nOut;
      float len = n.Length();
      n = len > 1e-4f ? n * (1 / len) : nIn;
      // Mitre at corners so the strip keeps its width through the track's turns (capped
      // so a hairpin does not spike).
      float cosine = std::max(n.x * nIn.x + n.y * nIn.y, 0.5f);
      float t = total > 0 ? along[i] / total : 0;
      float half = 0.5f * (c.startWidth + (c.endWidth - c.startWidth) * t) / cosine;
      SDL_Color color = ToSdl(c.color, 1 + (Clamp01(c.endAlpha) - 1) * t);
      vertices.push_back({view.ToPixel(points[i] + n * half), color, {0, 0}});
      vertices.push_back({view.ToPixel(points[i] - n * half), color, {0, 0}});
      if (i > 0) {
        int b = static_cast<int>(2 * i);
        for (int k : {b - 2, b - 1, b, b - 1, b + 1, b}) indices.push_back(k);
      }
    }
    Geometry(nullptr, c.blend);
    return true;
  }

  bool Draw(const PassView& view, const Rect& c) {
    if (!view.Visible(c.position, 0.5f * std::hypot(c.width, c.height))) return false;
    if (!sdl) return true;
    BeginBatch();
    float hw = c.width * 0.5f, hh = c.height * 0.5f;
    Quad(view.At(c.position, c.rotation), -hw, -hh, hw, hh, 0, 0, 0, 0, ToSdl(c.color));
    Geometry(nullptr, c.blend);
    return true;
  }

  // The clip rectangle of the draws that follow: design units -> viewport pixels (SDL
  // clips relative to the viewport), widened to whole pixels.
  void SetClip(const std::optional<ScreenRect>& clip, float scale) {
    if (!sdl) return;
    if (!clip) {
      SDL_RenderSetClipRect(sdl, nullptr);
      return;
    }
    int x0 = static_cast<int>(std::floor((clip->x0 + kDesignWidth * 0.5f) * scale));
    int x1 = static_cast<int>(std::ceil((clip->x1 + kDesignWidth * 0.5f) * scale));
    int y0 = static_cast<int>(std::floor((kDesignHeight * 0.5f - clip->y1) * scale));
    int y1 = static_cast<int>(std::ceil((kDesignHeight * 0.5f - clip->y0) * scale));
    SDL_Rect rect{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
    SDL_RenderSetClipRect(sdl, &rect);
  }

  // The frame in `list` would show what the output shows already.
  bool ShowsTheSame(Vec2 output) const {
    return !redrawNeeded && output == shownOutput && camera == shownCamera && list == shown;
  }

  // Uploads are put off in this frame: it did much of its own work already.
  bool PutOffUploads() {
    if (!frameStarted) return false;
    const bool busy = std::chrono::steady_clock::now() - frameStart > kWorkBeforeUploads;
    uploadsPutOff = busy && uploadsPutOff < kUploadsPutOffAtMost ? uploadsPutOff + 1 : 0;
    return uploadsPutOff > 0;
  }

  // After a full-screen request, until SDL's size and the window's real one agree: frames
  // go on being drawn (so this is looked at), and a request the window manager has not
  // granted in time (none runs, or it refuses) is taken back, with one line, so that SDL's
  // size is the window's again and the frame fits it.
  void CheckFullscreenGranted() {
    if (!fullscreenAskedAt) return;
    const std::optional<WindowPixels> real = RealWindowSize(window);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (!real || *real == WindowPixels{w, h}) {
      fullscreenAskedAt.reset();
      return;
    }
    redrawNeeded = true;
    if (std::chrono::steady_clock::now() - *fullscreenAskedAt < kFullscreenAnswerTime) return;
    fullscreenAskedAt.reset();
    SDL_SetWindowFullscreen(window, 0);
    // Leaving full screen is a request too, and nothing answers it: SDL is told the size
    // the window has (and its renderer's output follows).
    SDL_SetWindowSize(window, real->width, real->height);
    fullscreen = false;
    LogWarning("full screen was not granted (no window manager, or it refused): staying in a " +
               std::to_string(real->width) + " x " + std::to_string(real->height) + " window");
  }

  void Flush() {
    CheckFullscreenGranted();
    const bool putOff = PutOffUploads();
    frameStarted = false;
    if (sprites && sprites->preparingCount() > 0 && !putOff) {
      const int before = sprites->preparingCount();
      sprites->UploadPrepared(sprites->anyShownWhenReady() ? kUploadBudget : kUploadAheadBudget);
      // A picture the frame on screen left out is ready now: show it.
      if (stats.waiting > 0 && sprites->preparingCount() < before) redrawNeeded = true;
    }
    const Vec2 output = OutputSize();
    if (hidden || ShowsTheSame(output)) {
      // The last drawn frame's counts hold for this one too (or, hidden, nothing shows).
      stats.presented = false;
      list.clear();
      return;
    }
    stats = {};
    stats.submitted = static_cast<int>(list.size());
    float scale = 1;
    if (sdl) {
      Letterbox box = Letterbox::Fit(output.x, output.y);
      SDL_Rect viewport{static_cast<int>(std::lround(box.x)), static_cast<int>(std::lround(box.y)),
                        static_cast<int>(std::lround(box.width())),
                        static_cast<int>(std::lround(box.height()))};
      scale = box.scale;
      const SDL_Color clear = ToSdl(settings.clearColor);
      SDL_RenderSetViewport(sdl, nullptr);
      // Black bars around the letterbox and the clear colour inside it; a viewport that
      // fills the output is cleared in one go (a clear costs far less than filling a
      // rectangle, which software GL shades pixel by pixel).
      const bool bars = viewport.x > 0 || viewport.y > 0 ||
                        viewport.w < static_cast<int>(output.x) ||
                        viewport.h < static_cast<int>(output.y);
      if (bars)
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
      else
        SDL_SetRenderDrawColor(sdl, clear.r, clear.g, clear.b, clear.a);
      SDL_RenderClear(sdl);
      SDL_RenderSetViewport(sdl, &viewport);
      if (bars) {
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderFillRect(sdl, nullptr);
      }
    }
    const PassView world(camera, scale);
    const PassView screen(Camera{}, scale);
    std::optional<ScreenRect> clipNow;
    // Each command's layer, found once for the three passes.
    layers.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) layers[i] = LayerOf(list[i]);
    for (Layer layer : {Layer::Background, Layer::World, Layer::Ui}) {
      const PassView& view = layer == Layer::World ? world : screen;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (layers[i] != layer) continue;
        const DrawCommand& command = list[i];
        int missingBefore = stats.missing;
        const auto& clip = std::visit(
            [](const auto& c) -> const std::optional<ScreenRect>& { return c.clipRect; }, command);
        if (clip && (clip->x1 <= clip->x0 || clip->y1 <= clip->y0)) {
          ++stats.skipped;  // an empty clip shows nothing of it
          continue;
        }
        if (clip != clipNow) {
          clipNow = clip;
          SetClip(clip, scale);
        }
        bool visible = std::visit([&](const auto& c) { return Draw(view, c); }, command);
        if (!visible) {
          ++stats.skipped;
        } else if (stats.missing == missingBefore) {
          ++stats.drawn;
        }
      }
    }
    // Kept as what the output shows; the old list's room serves the next frame.
    std::swap(shown, list);
    list.clear();
    shownCamera = camera;
    shownOutput = output;
    redrawNeeded = false;
    stats.presented = true;
    ++presentedTotal;
    if (clipNow) SetClip(std::nullopt, scale);
    if (sdl) {
      SDL_RenderSetViewport(sdl, nullptr);
      if (target == RenderTarget::Window) {
        if (presentedTotal == 1) MarkStartup("first frame drawn");
        const auto before = std::chrono::steady_clock::now();
        SDL_RenderPresent(sdl);
        if (presentedTotal == 1) MarkStartup("first frame presented");
        lastPresent.returned = std::chrono::steady_clock::now();
        lastPresent.took = lastPresent.returned - before;
      } else {
        SDL_RenderFlush(sdl);
      }
      sprites->EndFrame();
      texts->EndFrame();
    }
  }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::OpenWindow(const WindowSettings& window,
                                               const RenderSettings& settings,
                                               std::string* failure) {
  auto fail = [&](const std::string& why) {
    if (failure)
      *failure = why;
    else
      LogError(why);
  };
  auto impl = std::make_unique<Impl>();
  impl->target = RenderTarget::Window;
  impl->settings = settings;
  // The icon is rasterised on a worker while the window opens (and freed if it never does).
  struct IconAhead {
    std::future<SDL_Surface*> surface;
    ~IconAhead() {
      if (surface.valid()) SetWindowIcon(nullptr, surface.get());
    }
  } icon{std::async(kAheadLaunch, LoadIconSurface, settings.assetsDir + "/sprites/icon.svg")};
  ReportX11Errors();
  // Only X is named: SDL need not try Wayland after it, whose library, with no Wayland
  // session, writes a line of its own to the terminal.
  const char* display = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const bool onlyX = display && *display && !(wayland && *wayland) && !SDL_getenv("SDL_VIDEODRIVER");
  if (onlyX) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (onlyX)
      fail(std::string("cannot open a window: the display ") + display +
           " (DISPLAY) cannot be reached");
    else
      fail(std::string("cannot open a window (no video): ") + SDL_GetError());
    return nullptr;
  }
  impl->videoStarted = true;
  MarkStartup("video started");
  // With no display SDL falls back to drivers that show nothing: a window there would run
  // the game unseen at full speed. Only a driver the user named on purpose is taken.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy" || name == "evdev") &&
      !SDL_getenv("SDL_VIDEODRIVER")) {
    fail(
        "cannot open a window: no display found (DISPLAY and WAYLAND_DISPLAY are unset or "
        "unreachable; SDL could only offer its invisible \"" +
        name + "\" driver)");
    return nullptr;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (window.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Made for OpenGL from the start: SDL's GL renderer would otherwise destroy the window
  // and make a new one, a flash on screen and a window id that changes under its tools.
  auto create = [&](Uint32 withFlags) {
    return SDL_CreateWindow(window.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            std::max(1, window.width), std::max(1, window.height), withFlags);
  };
  impl->window = create(flags | SDL_WINDOW_OPENGL);
  if (!impl->window) impl->window = create(flags);  // no GL: the software renderer draws
  if (!impl->window) {
    fail(std::string("cannot open a window: ") + SDL_GetError());
    return nullptr;
  }
  MarkStartup("window made");
  SetWindowIcon(impl->window, icon.surface.get());
  MarkStartup("window icon set");
  impl->fullscreen = window.fullscreen;
  Uint32 rendererFlags = SDL_RENDERER_ACCELERATED | (window.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  impl->sdl = SDL_CreateRenderer(impl->window, -1, rendererFlags);
  if (!impl->sdl) {
    // No GPU renderer: the software one still shows the game.
    LogWarning(std::string("no accelerated renderer (") + SDL_GetError() +
               "), drawing in software");
    impl->sdl = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!impl->sdl) {
    fail(std::string("cannot make a renderer for the window: ") + SDL_GetError());
    return nullptr;
  }
  MarkStartup("renderer made");
  SDL_RendererInfo info;
  impl->vsync =
      SDL_GetRendererInfo(impl->sdl, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  impl->Start();
  // A window keeps to its frames; a picture made offscreen (a map, a screenshot) is drawn
  // exactly, however long its textures take.
  if (impl->sprites) impl->sprites->SetStandIns(true);
  MarkStartup("texture caches made");
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

std::unique_ptr<Renderer> Renderer::OpenOffscreen(const RenderSettings& settings, int width,
                                                  int height) {
  auto impl = std::make_unique<Impl>();
  impl->target = RenderTarget::Offscreen;
  impl->settings = settings;
  impl->surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                 SDL_PIXELFORMAT_RGBA32);
  if (impl->surface) impl->sdl = SDL_CreateSoftwareRenderer(impl->surface);
  if (!impl->sdl) {
    LogError(std::string("cannot make the offscreen renderer: ") + SDL_GetError());
    return nullptr;
  }
  impl->Start();
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

std::unique_ptr<Renderer> Renderer::OpenNull(const RenderSettings& settings) {
  auto impl = std::make_unique<Impl>();
  impl->target = RenderTarget::Null;
  impl->settings = settings;
  impl->Start();
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

RenderTarget Renderer::target() const {
  return impl_->target;
}
void Renderer::SetCamera(const Camera& camera) {
  impl_->camera = camera;
}
const Camera& Renderer::camera() const {
  return impl_->camera;
}
void Renderer::Submit(const DrawCommand& command) {
  impl_->list.push_back(command);
}
void Renderer::Submit(DrawCommand&& command) {
  impl_->list.push_back(std::move(command));
}
const std::vector<DrawCommand>& Renderer::pending() const {
  return impl_->list;
}
void Renderer::Prepare(const DrawCommand& command, bool showWhenReady) {
  impl_->Prepare(command, showWhenReady);
}
void Renderer::ReleasePicture(const std::string& picture) {
  if (impl_->sprites) impl_->sprites->Release(picture);
}

void Renderer::SceneLeft() {
  if (impl_->sprites) impl_->sprites->SceneLeft();
}

int Renderer::preparingCount() const {
  return impl_->sprites ? impl_->sprites->preparingCount() : 0;
}
void Renderer::FinishPreparing() {
  if (impl_->sprites) impl_->sprites->FinishPreparing();
}
void Renderer::Flush() {
  impl_->Flush();
}
void Renderer::BeginFrame() {
  impl_->frameStart = std::chrono::steady_clock::now();
  impl_->frameStarted = true;
}
const RenderStats& Renderer::stats() const {
  return impl_->stats;
}
long Renderer::presentedTotal() const {
  return impl_->presentedTotal;
}

TextureCacheStats Renderer::cacheStats() const {
  TextureCacheStats s;
  if (impl_->sprites) {
    s.spriteTextures = impl_->sprites->textureCount();
    s.spriteBytes = impl_->sprites->bytes();
    s.spriteRasterisedTotal = impl_->sprites->rasterisedTotal();
    s.spriteBakedAheadTotal = impl_->sprites->bakedAheadTotal();
  }
  if (impl_->texts) {
    s.textTextures = impl_->texts->textureCount();
    s.textBytes = impl_->texts->bytes();
    s.textRenderedTotal = impl_->texts->renderedTotal();
  }
  return s;
}

Vec2 Renderer::outputSize() const {
  return impl_->OutputSize();
}

Letterbox Renderer::letterbox() const {
  Vec2 out = outputSize();
  return Letterbox::Fit(out.x, out.y);
}

Vec2 Renderer::WindowToDesign(Vec2 windowPoint) const {
  Vec2 size = outputSize();
  if (impl_->window) {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    size = {static_cast<float>(w), static_cast<float>(h)};
  }
  return gfx::WindowToDesign(windowPoint, size);
}

Vec2 Renderer::TouchToDesign(Vec2 normalised) const {
  Vec2 size = outputSize();
  if (impl_->window) {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    size = {static_cast<float>(w), static_cast<float>(h)};
  }
  return gfx::WindowToDesign({normalised.x * size.x, normalised.y * size.y}, size);
}

int Renderer::RefreshRateHz() const {
  if (!impl_->window) return 0;
  int display = SDL_GetWindowDisplayIndex(impl_->window);
  SDL_DisplayMode mode;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  if (SDL_GetWindowDisplayMode(impl_->window, &mode) == 0) return std::max(0, mode.refresh_rate);
  return 0;
}

bool Renderer::vsync() const {
  return impl_->vsync;
}

PresentTiming Renderer::lastPresent() const {
  return impl_->lastPresent;
}

bool Renderer::HandleEvent(const SDL_Event& event) {
  if (!impl_->window) return false;
  if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11) {
    if (!event.key.repeat) ToggleFullscreen();
    return true;
  }
  if (event.type != SDL_WINDOWEVENT) return false;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      impl_->hidden = true;
      return true;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      impl_->hidden = false;
      impl_->redrawNeeded = true;
      return true;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The window system may have lost the picture: draw it again.
      impl_->redrawNeeded = true;
      return true;
    default:
      return false;
  }
}

void Renderer::ToggleFullscreen() {
  if (!impl_->window) return;
  bool want = !impl_->fullscreen;
  if (SDL_SetWindowFullscreen(impl_->window, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    LogWarning(std::string("cannot switch fullscreen: ") + SDL_GetError());
    return;
  }
  impl_->fullscreen = want;
  impl_->redrawNeeded = true;
  // SDL reports the new size at once; the window manager answers later, or never.
  if (want) impl_->fullscreenAskedAt = std::chrono::steady_clock::now();
}

bool Renderer::fullscreen() const {
  return impl_->fullscreen;
}

Vec2 Renderer::MeasureText(std::string_view text, float pixelSize, float scale) const {
  float size = pixelSize * std::fabs(scale);
  if (size <= 0 || !impl_->texts) return {};
  // Measure at a generous pixel size and scale down, so small sizes measure precisely.
  int measurePx = std::max(64, static_cast<int>(std::lround(size)));
  Vec2 px = impl_->texts->Measure(text, measurePx);
  return px * (size / static_cast<float>(measurePx));
}

Image Renderer::ReadPixels() const {
  Image image;
  if (!impl_->sdl) return image;
  Vec2 out = outputSize();
  image.width = static_cast<int>(out.x);
  image.height = static_cast<int>(out.y);
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  SDL_RenderSetViewport(impl_->sdl, nullptr);
  if (SDL_RenderReadPixels(impl_->sdl, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(),
                           image.width * 4) != 0) {
    LogWarning(std::string("cannot read back the frame: ") + SDL_GetError());
    return {};
  }
  return image;
}

bool Renderer::SavePng(const std::string& path,
                       const std::vector<std::filesystem::path>& keep) const {
  return SavePngImage(ReadPixels(), path, keep);
}

}  // namespace zb::gfx
