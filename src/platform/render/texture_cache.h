#pragma once
// Texture caches of the renderer (internal to the render backend; callers use renderer.h).
// Sprite pictures are rasterised at the pixel size they are drawn at, quantised to powers
// of 1.25 so a sprite that grows a little reuses its texture; text is rendered white (the
// draw colour tints it) per (string, pixel size). Both drop their least recently used
// textures, never one used in the current frame, once over their byte budget.
#include <SDL.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/math.h"
#include "platform/render/draw_commands.h"
#include "platform/render/picture_baker.h"

namespace zb::gfx {

struct TextureView {
  SDL_Texture* texture = nullptr;  // owned by the cache; valid until its EndFrame evicts it
  int width = 0, height = 0;       // pixels
  explicit operator bool() const { return texture != nullptr; }
};

// Smallest size of the 1.25 ladder (1, 2, 2, 3, 3, 4, 5, 6, 8, 10, 12, 15, ...) that is at
// least `pixels`; pixels below 1 count as 1.
int QuantisedPixelSize(float pixels);

class SpriteCache {
 public:
  // spritesDir holds NAME.svg / NAME.png. The renderer must outlive the cache. A baker
  // given here (shared with a host that started on the pictures early) does the reading
  // and rasterising; otherwise the cache makes its own.
  SpriteCache(SDL_Renderer* renderer, std::string spritesDir, std::size_t byteBudget,
              std::shared_ptr<PictureBaker> baker = nullptr);
  ~SpriteCache();
  SpriteCache(const SpriteCache&) = delete;
  SpriteCache& operator=(const SpriteCache&) = delete;

  // A texture of the picture at least widthPx x heightPx (rasterised keeping the picture's
  // own aspect, so one side may be larger), or an empty view when the picture is missing or
  // unreadable (one warning per name, the first time). A picture prepared to show when
  // ready that is not uploaded yet is not waited for: an empty view, and `waiting` set.
  TextureView Get(const std::string& name, float widthPx, float heightPx, bool* waiting = nullptr);
  // Has the texture Get would return for these sizes rasterised ahead on the baker's worker
  // and uploaded by UploadPrepared (nothing when it is there already). With `showWhenReady`
  // Get leaves it out until then instead of waiting for it.
  void Prepare(const std::string& name, float widthPx, float heightPx, bool showWhenReady = false);
  void FinishPreparing() { baker_->Finish(); }
  // In a window, a picture asked for at a size it has no texture for yet, but shown at
  // another size already (a sprite that grows), is drawn from that other size while the
  // baker's worker rasterises the new one; else Get rasterises it there and then.
  void SetStandIns(bool on) { standIns_ = on; }
  // Uploads prepared pictures the worker has rasterised, in the order asked, until `budget`
  // is spent (at least one, when one is ready): a frame takes a few, never all at once.
  void UploadPrepared(std::chrono::steady_clock::duration budget);
  // Prepared pictures not uploaded yet.
  int preparingCount() const { return static_cast<int>(preparing_.size()); }
  // Some of them are prepared to show when ready: a scene waits for them behind its cover.
  bool anyShownWhenReady() const;

  // Drops the textures of `name` that neither the last frame nor this one used so far (a
  // picture no longer shown; Get or Prepare makes it again). PNG pictures stay: they are
  // read once and kept.
  void Release(const std::string& name);
  // The scene was left. A scene that had pictures prepared behind its cover (Prepare with
  // showWhenReady) makes them again behind its cover when it loads next, without a stalled
  // frame: so at the end of the next drawn frame, the textures made while it showed go,
  // unless that frame used them or the next scene asked for them (a level played again
  // keeps its pictures). Pictures of other scenes stay: made again, they would stall the
  // frame that shows them.
  void SceneLeft();

  // Ends a frame: evicts least recently used textures not used this frame while over budget.
  void EndFrame();

  int textureCount() const { return textureCount_; }
  std::size_t bytes() const { return bytes_; }
  int rasterisedTotal() const { return rasterisedTotal_; }
  int bakedAheadTotal() const { return baker_->bakedAheadTotal(); }

 private:
  struct Raster {
    int key = 0;
    TextureView view;
    std::uint64_t lastUsed = 0;
    std::size_t bytes = 0;
    int scene = 0;  // the scene it was made for (sceneSerial_ when asked for)
  };
  struct Picture {
    PictureBaker::Facts facts;
    std::vector<Raster> rasters;
  };
  // A rasterised picture on its way into its texture, a band of rows at a time: a
  // full-window picture is milliseconds of copying for a software GL, too long for one frame.
  struct Upload {
    SDL_Surface* pixels = nullptr;
    SDL_Texture* texture = nullptr;  // handed to the picture's raster once filled
    int rowsDone = 0;
    Upload() = default;
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;
    ~Upload();
  };
  struct Prepared {
    std::string name;
    int key = 0;
    int width = 0;
    bool showWhenReady = false;
    int scene = 0;
    std::unique_ptr<Upload> upload;  // once the baker's raster is taken
  };
  Picture& Load(const std::string& name);
  static bool HasRaster(const Picture& picture, int key);
  // The texture drawn for `key` while its own is made: the nearest larger size it has, or
  // else its largest.
  TextureView StandIn(Picture& picture, int key);
  TextureView Store(Picture& picture, int key, SDL_Surface* surface, int scene);
  // Keeps a filled texture as the picture's raster for `key`.
  TextureView Keep(Picture& picture, int key, SDL_Texture* texture, int w, int h, int scene);
  // Makes the texture a prepared picture's raster goes into (false when none can be made).
  bool BeginUpload(Prepared& prepared, SDL_Surface* raster);
  // Fills bands of rows until `deadline`, one band at least; true once all are in.
  static bool UploadRows(Upload& upload, std::chrono::steady_clock::time_point deadline);
  // Fills the rest of a prepared picture's texture and keeps it.
  TextureView FinishUpload(Picture& picture, Prepared& prepared, int scene);
  // Destroys one texture (or, `spare`, keeps it for the next picture of its size); gives
  // the raster after it.
  std::vector<Raster>::iterator Destroy(Picture& picture, std::vector<Raster>::iterator raster,
                                        bool spare = false);
  // A spare texture of this size and format, or null.
  SDL_Texture* TakeSpare(int w, int h, Uint32 format);
  void DestroySpares(bool all);
  void SweepLeftScenes();

  SDL_Renderer* renderer_;
  std::shared_ptr<PictureBaker> baker_;
  std::size_t budget_;
  int maxSide_ = 4096;
  std::vector<Uint32> textureFormats_;  // the pixel formats the renderer makes textures of
  std::unordered_map<std::string, Picture> pictures_;
  std::vector<Prepared> preparing_;  // asked for by Prepare, not uploaded yet
  // Large textures of pictures let go (Release), kept a little while for the next picture
  // of the same size: a software GL takes milliseconds to make a full-window texture's
  // memory, and the background that follows is made as the last one goes.
  struct Spare {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    Uint32 format = 0;
    std::uint64_t since = 0;  // the frame it was let go in
  };
  std::vector<Spare> spares_;
  std::uint64_t frame_ = 1;
  std::size_t bytes_ = 0;
  int textureCount_ = 0;
  int rasterisedTotal_ = 0;
  int sceneSerial_ = 0;  // scenes left so far
  bool standIns_ = false;
  bool sceneHasCover_ = false;          // the scene showing now prepared behind a cover
  std::vector<int> scenesToSweep_;      // scenes left whose textures go at the next EndFrame
  std::uint64_t sweepUnusedSince_ = 0;  // the first frame of the scene that followed
};

class TextCache {
 public:
  // renderer may be null (headless): then Get returns nothing and Measure still works.
  TextCache(SDL_Renderer* renderer, std::string fontPath, std::size_t byteBudget);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // White text rendered at pixelSize (font pixels), lines aligned by align; empty view for
  // an empty string or when the font cannot be opened (one error line).
  TextureView Get(const std::string& text, int pixelSize, TextAlign align);

  // A text laid out from the glyph atlas of its pixel size: the box it fills (font pixels,
  // as Get's texture would be) and one quad per glyph, positioned from the box's top-left.
  // Glyphs are rendered into the atlas the first time they are used at that size, so a
  // changed text (a new count) costs no new texture. False when the atlas cannot take the
  // text (too large a size, a full atlas): use Get then.
  struct GlyphQuad {
    SDL_Rect source;  // in the atlas texture, pixels
    float x, y;       // top-left in the box, font pixels
  };
  struct Layout {
    SDL_Texture* texture = nullptr;  // owned by the cache; valid until its EndFrame
    int side = 0;                    // the atlas texture is side x side pixels
    int width = 0, height = 0;
    std::vector<GlyphQuad> quads;
  };
  // The layout stays valid until EndFrame.
  const Layout* Lay(const std::string& text, int pixelSize, TextAlign align);

  // Size in font pixels of the text at pixelSize: widest line x (lines * line height).
  Vec2 Measure(std::string_view text, int pixelSize);

  void EndFrame();

  int textureCount() const { return static_cast<int>(entries_.size() + atlases_.size()); }
  std::size_t bytes() const { return bytes_; }
  int renderedTotal() const { return renderedTotal_; }

 private:
  struct Key {
    std::string text;
    int pixelSize;
    TextAlign align;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    TextureView view;
    std::uint64_t lastUsed = 0;
    std::size_t bytes = 0;
  };
  TTF_Font* Font(int pixelSize);
  struct Glyph {
    SDL_Rect source{};  // empty: nothing to draw (a space)
    int origin = 0;     // pen position inside the glyph's picture, pixels from its left
    int advance = 0;
  };
  struct Atlas {
    SDL_Texture* texture = nullptr;
    int side = 0;
    int shelfX = 0, shelf_y = 0, shelf_h = 0;  // where the next glyph goes
    bool full = false;
    std::unordered_map<std::uint32_t, Glyph> glyphs;
    std::uint64_t lastUsed = 0;
    std::size_t bytes = 0;
  };
  Atlas* AtlasFor(int pixelSize);
  const Glyph* GlyphOf(Atlas& atlas, TTF_Font* font, std::uint32_t code);

  SDL_Renderer* renderer_;
  std::string fontPath_;
  std::size_t budget_;
  bool ttfReady_ = false;
  bool fontFailed_ = false;
  std::map<int, TTF_Font*> fonts_;
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::map<int, Atlas> atlases_;  // by pixel size
  struct CachedLayout {
    Layout layout;
    std::uint64_t lastUsed = 0;
  };
  std::unordered_map<Key, CachedLayout, KeyHash> layouts_;
  std::uint64_t frame_ = 1;
  std::size_t bytes_ = 0;
  int renderedTotal_ = 0;
};

}  // namespace zb::gfx
