#pragma once
// Texture caches of the renderer (internal to the render backend; callers use renderer.h).
// Sprite pictures are rasterised at the pixel size they are drawn at, quantised to powers
// of 1.25 so a sprite that grows a little reuses its texture; text is rendered white (the
// draw colour tints it) per (string, pixel size). Both drop their least recently used
// textures, never one used in the current frame, once over their byte budget.
#include <SDL.h>
#include <SDL_ttf.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/math.h"
#include "platform/render/draw_commands.h"

namespace zb::gfx {

struct TextureView {
  SDL_Texture* texture = nullptr;  // owned by the cache; valid until its EndFrame evicts it
  int width = 0, height = 0;       // pixels
  explicit operator bool() const { return texture != nullptr; }
};

// Smallest size of the 1.25 ladder (1, 2, 2, 3, 3, 4, 5, 6, 8, 10, 12, 15, ...) that is at
// least `pixels`; pixels below 1 count as 1.
int QuantisedPixelSize(float pixels);

// The width in pixels a picture of the given aspect (width / height) is rasterised at to
// cover width_px x height_px: a size of the 1.25 ladder, at most max_side (and its height
// too).
int RasterWidth(float width_px, float height_px, float aspect, int max_side);

// The CPU side of sprite pictures: reads NAME.svg / NAME.png from a folder and rasterises
// pictures to surfaces, now or ahead on its own worker thread. It needs no renderer, so a
// host can start rasterising the first scene's pictures while the window is still opening.
// Call it from one thread (the one that draws); only the rasterising runs on the worker.
class PictureBaker {
 public:
  explicit PictureBaker(std::string sprites_dir);
  ~PictureBaker();  // waits for the picture being rasterised, drops the rest
  PictureBaker(const PictureBaker&) = delete;
  PictureBaker& operator=(const PictureBaker&) = delete;

  struct Facts {
    bool missing = false;  // no such picture, or unreadable (one warning, the first time)
    bool is_png = false;
    float aspect = 1;  // width / height of the picture itself
  };
  // Reads the picture (once) and learns its aspect, on the calling thread.
  const Facts& Learn(const std::string& name);

  // Starts rasterising the SVG picture at `width` pixels on the worker, unless that is done
  // or under way already.
  void BakeAhead(const std::string& name, int width);
  // The same for the width that covers width_px x height_px (RasterWidth).
  void BakeAhead(const std::string& name, float width_px, float height_px, int max_side = 4096);

  // The picture at `width` pixels (an SVG) or as stored (a PNG): baked ahead (waiting for
  // the worker if it is on it) or made now. The caller owns the surface; null (one
  // warning) when it cannot be made.
  SDL_Surface* Take(const std::string& name, int width);
  // Waits until the worker has rasterised everything asked for so far.
  void Finish();

  int baked_ahead_total() const { return baked_ahead_total_; }

 private:
  struct Picture {
    Facts facts;
    std::shared_ptr<const std::string> svg;  // file content, kept for re-rasterising
    std::string path;
  };
  struct Job {
    std::string name;
    int width;
    std::shared_ptr<const std::string> svg;
    SDL_Surface* surface = nullptr;
    bool done = false;
  };
  void Work();

  std::string dir_;
  std::unordered_map<std::string, Picture> pictures_;
  int baked_ahead_total_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Job>> queue_;                            // waiting for the worker
  std::map<std::pair<std::string, int>, std::shared_ptr<Job>> jobs_;  // every job not taken
  bool stopping_ = false;
  std::thread worker_;  // started with the first job
};

class SpriteCache {
 public:
  // sprites_dir holds NAME.svg / NAME.png. The renderer must outlive the cache. A baker
  // given here (shared with a host that started on the pictures early) does the reading
  // and rasterising; otherwise the cache makes its own.
  SpriteCache(SDL_Renderer* renderer, std::string sprites_dir, std::size_t byte_budget,
              std::shared_ptr<PictureBaker> baker = nullptr);
  ~SpriteCache();
  SpriteCache(const SpriteCache&) = delete;
  SpriteCache& operator=(const SpriteCache&) = delete;

  // A texture of the picture at least width_px x height_px (rasterised keeping the picture's
  // own aspect, so one side may be larger), or an empty view when the picture is missing or
  // unreadable (one warning per name, the first time).
  TextureView Get(const std::string& name, float width_px, float height_px);
  // Has the texture Get would return for these sizes rasterised ahead on the baker's worker
  // (nothing when it is there already).
  void Prepare(const std::string& name, float width_px, float height_px);
  void FinishPreparing() { baker_->Finish(); }

  // Ends a frame: evicts least recently used textures not used this frame while over budget.
  void EndFrame();

  int texture_count() const { return texture_count_; }
  std::size_t bytes() const { return bytes_; }
  int rasterised_total() const { return rasterised_total_; }
  int baked_ahead_total() const { return baker_->baked_ahead_total(); }

 private:
  struct Raster {
    int key = 0;
    TextureView view;
    std::uint64_t last_used = 0;
    std::size_t bytes = 0;
  };
  struct Picture {
    PictureBaker::Facts facts;
    std::vector<Raster> rasters;
  };
  Picture& Load(const std::string& name);
  TextureView Store(Picture& picture, int key, SDL_Surface* surface);

  SDL_Renderer* renderer_;
  std::shared_ptr<PictureBaker> baker_;
  std::size_t budget_;
  int max_side_ = 4096;
  std::unordered_map<std::string, Picture> pictures_;
  std::uint64_t frame_ = 1;
  std::size_t bytes_ = 0;
  int texture_count_ = 0;
  int rasterised_total_ = 0;
};

class TextCache {
 public:
  // renderer may be null (headless): then Get returns nothing and Measure still works.
  TextCache(SDL_Renderer* renderer, std::string font_path, std::size_t byte_budget);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // White text rendered at pixel_size (font pixels), lines aligned by align; empty view for
  // an empty string or when the font cannot be opened (one error line).
  TextureView Get(const std::string& text, int pixel_size, TextAlign align);

  // Size in font pixels of the text at pixel_size: widest line x (lines * line height).
  Vec2 Measure(std::string_view text, int pixel_size);

  void EndFrame();

  int texture_count() const { return static_cast<int>(entries_.size()); }
  std::size_t bytes() const { return bytes_; }
  int rendered_total() const { return rendered_total_; }

 private:
  struct Key {
    std::string text;
    int pixel_size;
    TextAlign align;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    TextureView view;
    std::uint64_t last_used = 0;
    std::size_t bytes = 0;
  };
  TTF_Font* Font(int pixel_size);

  SDL_Renderer* renderer_;
  std::string font_path_;
  std::size_t budget_;
  bool ttf_ready_ = false;
  bool font_failed_ = false;
  std::map<int, TTF_Font*> fonts_;
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::uint64_t frame_ = 1;
  std::size_t bytes_ = 0;
  int rendered_total_ = 0;
};

}  // namespace zb::gfx
