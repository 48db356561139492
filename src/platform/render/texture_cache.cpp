/*
 * Keeps the renderer's picture and text textures, makes each when first asked for, and drops the
 * least recently used ones at the end of a frame once their bytes exceed a budget. A picture goes
 * from a name and drawn size to a ladder key, then to pixels from the baker, then into a texture,
 * either at once in Get or in bands spread over frames by Prepare and UploadPrepared. A text
 * becomes one texture through Get, or a list of quads into a shared glyph atlas through Lay. In
 * both caches a use stamps the texture with the frame counter, and eviction compares that stamp
 * with the counter, so EndFrame must run once per frame, after the drawing.
 */
#include "platform/render/texture_cache.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>
#include <utility>

#include "platform/log.h"

namespace zb::gfx {

namespace {

constexpr double kBucketRatio = 1.25;

// The index is the base 1.25 logarithm rounded up. For 100 pixels the logarithm is about 20.64, so
// the index is 21, and BucketSize(21) gives 1.25^21 = 108.4 rounded up to 109.
int BucketIndex(float pixels) {
  if (pixels <= 1) return 0;
  // The small epsilon keeps exact ladder sizes (e.g. 125) in their own bucket.
  return static_cast<int>(std::ceil(std::log(pixels) / std::log(kBucketRatio) - 1e-4));
}

// Sizes are whole pixels, so low indexes can share a size: 2 and 3 give 1.56 and 1.95, both 2.
// Rasters are therefore told apart by index, not by size.
int BucketSize(int index) {
  return std::max(1, static_cast<int>(std::ceil(std::pow(kBucketRatio, index) - 1e-3)));
}

// Counts four bytes a pixel whatever the texture's real format, as the measure the budgets work
// with. The cast comes first so that the product is computed in size_t and not in int.
std::size_t TextureBytes(int w, int h) {
  return static_cast<std::size_t>(w) * h * 4;
}

// Rows copied into a texture at a time: a quarter of a megabyte, a fraction of a
// millisecond, so a frame's upload budget is kept to within that.
constexpr int kUploadBandBytes = 256 * 1024;
// Textures worth keeping spare (a full-window background is 3.7 MB), how many, and for how
// many frames before they go after all.
constexpr std::size_t kSpareTextureBytes = 1 << 20;
constexpr std::size_t kSpareTexturesAtMost = 2;
constexpr std::uint64_t kSpareFrames = 120;

}  // namespace

int QuantisedPixelSize(float pixels) {
  return BucketSize(BucketIndex(pixels));
}

// The ladder index of the raster that covers widthPx x heightPx.
int RasterKey(float widthPx, float heightPx, float aspect, int maxSide) {
  // SVGs rasterise with one uniform scale, so the width that covers both drawn sides is
  // the larger of the drawn width and the drawn height times the picture's aspect.
  float need = std::max(widthPx, heightPx * aspect);
  // The widest raster whose two sides both stay within maxSide. With maxSide 4096, an aspect of
  // 0.5 caps the width at 2048 (height 4096), and an aspect of 2 caps it at 4096 (height 2048).
  float cap = std::min<float>(maxSide, maxSide * aspect);
  // The inner max keeps the upper bound at 1 or more, since std::clamp needs its bounds in order
  // even for a very narrow picture.
  need = std::clamp(need, 1.0f, std::max(cap, 1.0f));
  return BucketIndex(need);
}

// Rounding up the ladder can pass the limit again: 4096 has index 38, whose size is 4815, so the
// width is cut back to 4096. Get and Prepare do the same cut themselves and keep the uncut index
// as the key.
int RasterWidth(float widthPx, float heightPx, float aspect, int maxSide) {
  return std::min(BucketSize(RasterKey(widthPx, heightPx, aspect, maxSide)), maxSide);
}

// --- SpriteCache ---

SpriteCache::SpriteCache(SDL_Renderer* renderer, std::string spritesDir, std::size_t byteBudget,
                         std::shared_ptr<PictureBaker> baker)
    : renderer_(renderer),
      baker_(baker ? std::move(baker) : std::make_shared<PictureBaker>(std::move(spritesDir))),
      budget_(byteBudget) {
  SDL_RendererInfo info;
  if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
    // A limit of 0 means the driver states none, and the default maxSide_ stays. Without a
    // renderer, or when the query fails, textureFormats_ stays empty and BeginUpload converts each
    // raster.
    int limit = std::min(info.max_texture_width, info.max_texture_height);
    if (limit > 0) maxSide_ = std::min(maxSide_, limit);
    textureFormats_.assign(info.texture_formats, info.texture_formats + info.num_texture_formats);
  }
}

// Rasters and spares hold plain pointers and are destroyed by hand. Uploads still in preparing_
// free their own surface and texture when that vector is destroyed after this body.
SpriteCache::~SpriteCache() {
  for (auto& [name, picture] : pictures_)
    for (auto& raster : picture.rasters) SDL_DestroyTexture(raster.view.texture);
  DestroySpares(/*all=*/true);
}

// The entry is made even for a missing picture, so later calls find it and don't ask the baker
// again. A PNG gets its single raster here, under key 0. Any other picture leaves with no rasters,
// because its size isn't known yet.
SpriteCache::Picture& SpriteCache::Load(const std::string& name) {
  Picture& picture = pictures_[name];
  picture.facts = baker_->Learn(name);
  if (picture.facts.missing || !picture.facts.isPng) return picture;
  SDL_Surface* surface = baker_->Take(name, 0);
  // A PNG that can't be read or stored is marked missing. Get relies on this when it takes the
  // front raster of a PNG without checking that there is one.
  if (!surface || !Store(picture, 0, surface, sceneSerial_)) picture.facts.missing = true;
  SDL_FreeSurface(surface);
  return picture;
}

// Cleans up an upload dropped halfway or one that failed to begin. After FinishUpload the texture
// is null here, and just the pixels are freed.
SpriteCache::Upload::~Upload() {
  SDL_FreeSurface(pixels);
  if (texture) SDL_DestroyTexture(texture);
}

// The surface stays the caller's to free, whether or not a texture could be made.
TextureView SpriteCache::Store(Picture& picture, int key, SDL_Surface* surface, int scene) {
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
  if (!texture) {
    LogWarning(std::string("cannot make a sprite texture: ") + SDL_GetError());
    return {};
  }
  return Keep(picture, key, texture, surface->w, surface->h, scene);
}

// Takes ownership of `raster` on every path: it is freed here after a conversion, or by the
// Upload's destructor. The caller must not touch it again, even when this returns false.
bool SpriteCache::BeginUpload(Prepared& prepared, SDL_Surface* raster) {
  auto upload = std::make_unique<Upload>();
  upload->pixels = raster;
  if (std::find(textureFormats_.begin(), textureFormats_.end(), raster->format->format) ==
      textureFormats_.end()) {
    upload->pixels = SDL_ConvertSurfaceFormat(raster, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raster);
    if (!upload->pixels) return false;
  }
  const Uint32 format = upload->pixels->format->format;
  // A spare still holds its last picture. That does no harm, because UploadRows overwrites every
  // row before the texture is handed to a raster.
  upload->texture = TakeSpare(upload->pixels->w, upload->pixels->h, format);
  if (!upload->texture)
    upload->texture = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC,
                                        upload->pixels->w, upload->pixels->h);
  if (!upload->texture) {
    LogWarning(std::string("cannot make a sprite texture: ") + SDL_GetError());
    return false;
  }
  // Set last, so a prepared picture with an `upload` has both its pixels and its texture.
  prepared.upload = std::move(upload);
  return true;
}

bool SpriteCache::UploadRows(Upload& upload, std::chrono::steady_clock::time_point deadline) {
  const SDL_Surface& pixels = *upload.pixels;
  // A raster 1280 pixels wide at 4 bytes each has a pitch of 5120, which gives 262144 / 5120 = 51
  // rows a band. The outer max still moves one row when a single row is larger than the band.
  const int bandRows = std::max(1, kUploadBandBytes / std::max(1, pixels.pitch));
  while (upload.rowsDone < pixels.h) {
    const SDL_Rect band{0, upload.rowsDone, pixels.w,
                        std::min(bandRows, pixels.h - upload.rowsDone)};
    SDL_UpdateTexture(upload.texture, &band,
                      static_cast<const Uint8*>(pixels.pixels) +
                          static_cast<std::ptrdiff_t>(upload.rowsDone) * pixels.pitch,
                      pixels.pitch);
    upload.rowsDone += band.h;
    // The clock is read after a band, so each call with rows left makes progress even if the
    // deadline has passed. rowsDone remembers where the next call goes on.
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return upload.rowsDone >= pixels.h;
}

TextureView SpriteCache::FinishUpload(Picture& picture, Prepared& prepared, int scene) {
  Upload& upload = *prepared.upload;
  // With the farthest deadline the copy runs to the end. It does nothing when the rows are already
  // in, as when UploadPrepared calls this.
  UploadRows(upload, std::chrono::steady_clock::time_point::max());
  // The texture is taken out of the Upload first. Otherwise erasing the prepared entry, which the
  // callers do next, would destroy a texture that the picture now owns.
  SDL_Texture* texture = std::exchange(upload.texture, nullptr);
  return Keep(picture, prepared.key, texture, upload.pixels->w, upload.pixels->h, scene);
}

// The one place where a raster is added and bytes_ and textureCount_ grow; Destroy takes the same
// amounts off. The push_back may move the picture's other rasters, so pointers and iterators to
// them must not be held across this call.
TextureView SpriteCache::Keep(Picture& picture, int key, SDL_Texture* texture, int w, int h,
                              int scene) {
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  Raster raster;
  raster.key = key;
  raster.view = {texture, w, h};
  // Counts as used in this frame, so that EndFrame can't evict the texture in the frame that made
  // it.
  raster.lastUsed = frame_;
  raster.bytes = TextureBytes(w, h);
  raster.scene = scene;
  bytes_ += raster.bytes;
  ++textureCount_;
  ++rasterisedTotal_;
  picture.rasters.push_back(raster);
  return raster.view;
}

// The picture must have at least one raster. For key 10, rasters 6, 8, 12 and 15 give 12, the
// smallest that is large enough; with just 6 and 8 the answer is 8, the largest there is.
TextureView SpriteCache::StandIn(Picture& picture, int key) {
  Raster* best = &picture.rasters.front();
  for (Raster& raster : picture.rasters) {
    const bool fits = raster.key >= key, bestFits = best->key >= key;
    if (fits != bestFits ? fits : (fits ? raster.key < best->key : raster.key > best->key))
      best = &raster;
  }
  // Keeps the texture from being evicted while it is drawn in place of the one still being made.
  best->lastUsed = frame_;
  return best->view;
}

bool SpriteCache::HasRaster(const Picture& picture, int key) {
  return std::any_of(picture.rasters.begin(), picture.rasters.end(),
                     [&](const Raster& r) { return r.key == key; });
}

TextureView SpriteCache::Get(const std::string& name, float widthPx, float heightPx,
                             bool* waiting) {
  auto found = pictures_.find(name);
  Picture& picture = found != pictures_.end() ? found->second : Load(name);
  if (picture.facts.missing) return {};
  // A PNG has one raster at its own size, so the size asked for plays no part and the caller
  // scales it.
  if (picture.facts.isPng) {
    picture.rasters.front().lastUsed = frame_;
    return picture.rasters.front().view;
  }
  int key = RasterKey(widthPx, heightPx, picture.facts.aspect, maxSide_);
  for (auto& raster : picture.rasters) {
    if (raster.key == key) {
      raster.lastUsed = frame_;
      return raster.view;
    }
  }
  auto prepared = std::find_if(preparing_.begin(), preparing_.end(),
                               [&](const Prepared& p) { return p.key == key && p.name == name; });
  if (prepared != preparing_.end()) {
    if (prepared->showWhenReady) {
      // Set here and not cleared on the other paths, so the caller must start it at false.
      if (waiting) *waiting = true;
      return {};
    }
    // FinishUpload reads the prepared entry, so the entry is erased after it. The raster is put
    // down to the scene showing now, which is the one drawing it.
    if (prepared->upload) {  // on its way up: the rest is copied now
      TextureView view = FinishUpload(picture, *prepared, sceneSerial_);
      preparing_.erase(prepared);
      return view;
    }
    if (standIns_ && !picture.rasters.empty()) return StandIn(picture, key);
    preparing_.erase(prepared);  // needed now: made (or waited for) here
  }
  // Must be worked out exactly as in Prepare: the baker is asked by name and width, and a
  // different width would miss what was rasterised ahead.
  int width = std::min(BucketSize(key), maxSide_);
  if (standIns_ && !picture.rasters.empty()) {
    // Rasterising here would stall the frame, once for every size a growing sprite passes.
    baker_->BakeAhead(name, width);
    preparing_.push_back({name, key, width, /*showWhenReady=*/false, sceneSerial_});
    return StandIn(picture, key);
  }
  SDL_Surface* surface = baker_->Take(name, width);
  // A failed raster marks the whole picture missing, and later calls return early. A texture that
  // fails in Store below doesn't, so the next Get tries again.
  if (!surface) {
    picture.facts.missing = true;
    return {};
  }
  TextureView view = Store(picture, key, surface, sceneSerial_);
  SDL_FreeSurface(surface);
  return view;
}

bool SpriteCache::anyShownWhenReady() const {
  return std::any_of(preparing_.begin(), preparing_.end(),
                     [](const Prepared& p) { return p.showWhenReady; });
}

// Works through preparing_ in order, passing over pictures the baker hasn't finished, and stops
// when the time is spent. An upload cut short stays in the list and continues from its rowsDone.
void SpriteCache::UploadPrepared(std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  bool uploaded = false;
  for (auto it = preparing_.begin(); it != preparing_.end();) {
    Picture& picture = pictures_[it->name];
    // Get may have made the raster in the meantime. Without this check a second one with the same
    // key would be added.
    if (picture.facts.missing || HasRaster(picture, it->key)) {
      it = preparing_.erase(it);
      continue;
    }
    // Checked after a first upload has run, so that even a budget of zero moves something forward.
    if (uploaded && std::chrono::steady_clock::now() >= deadline) return;
    if (!it->upload) {
      if (!baker_->Done(it->name, it->width)) {
        ++it;
        continue;
      }
      SDL_Surface* raster = baker_->Take(it->name, it->width);
      if (!raster || !BeginUpload(*it, raster)) {
        // BeginUpload has already freed the raster if it failed, so nothing is left to release
        // here.
        picture.facts.missing = true;
        it = preparing_.erase(it);
        continue;
      }
    }
    uploaded = true;
    if (!UploadRows(*it->upload, deadline)) return;  // the rest in the next frames
    // Uses the scene that asked, not the one showing now, so a picture that arrives late is still
    // swept with the scene it was made for.
    FinishUpload(picture, *it, it->scene);
    it = preparing_.erase(it);
  }
}

// Loading a name for the first time also reads and uploads a PNG right here, so for PNGs the work
// is done in this call and nothing is queued.
void SpriteCache::Prepare(const std::string& name, float widthPx, float heightPx,
                          bool showWhenReady) {
  auto found = pictures_.find(name);
  Picture& picture = found != pictures_.end() ? found->second : Load(name);
  if (picture.facts.missing || picture.facts.isPng) return;
  if (showWhenReady) sceneHasCover_ = true;
  int key = RasterKey(widthPx, heightPx, picture.facts.aspect, maxSide_);
  for (Raster& raster : picture.rasters)
    if (raster.key == key) {
      raster.lastUsed = frame_;  // asked for again: kept as if drawn (SceneLeft)
      return;
    }
  const int width = std::min(BucketSize(key), maxSide_);
  baker_->BakeAhead(name, width);
  for (Prepared& p : preparing_)
    if (p.key == key && p.name == name) {
      // Once one caller needs the picture at once, the flag stays false, whatever later callers
      // ask.
      p.showWhenReady = p.showWhenReady && showWhenReady;  // needed at once by one: waited for
      p.scene = sceneSerial_;
      return;
    }
  preparing_.push_back({name, key, width, showWhenReady, sceneSerial_});
}

// The texture leaves the list and belongs to the caller, so DestroySpares can't destroy it as
// well.
SDL_Texture* SpriteCache::TakeSpare(int w, int h, Uint32 format) {
  for (auto it = spares_.begin(); it != spares_.end(); ++it)
    if (it->w == w && it->h == h && it->format == format) {
      SDL_Texture* texture = it->texture;
      spares_.erase(it);
      return texture;
    }
  return nullptr;
}

void SpriteCache::DestroySpares(bool all) {
  for (auto it = spares_.begin(); it != spares_.end();) {
    // A spare let go in frame 100 is still there in frame 220 and goes in frame 221.
    if (all || it->since + kSpareFrames < frame_) {
      SDL_DestroyTexture(it->texture);
      it = spares_.erase(it);
    } else {
      ++it;
    }
  }
}

// Erasing shifts the rasters behind this one, so a loop must go on from the iterator returned.
std::vector<SpriteCache::Raster>::iterator SpriteCache::Destroy(
    Picture& picture, std::vector<Raster>::iterator raster, bool spare) {
  Spare kept{raster->view.texture, 0, 0, 0, frame_};
  // Kept when it is at least 1 MiB (512 x 512 at 4 bytes), there is room in the list and SDL can
  // tell its size and format. A later picture must match those exactly.
  if (spare && raster->bytes >= kSpareTextureBytes && spares_.size() < kSpareTexturesAtMost &&
      SDL_QueryTexture(kept.texture, &kept.format, nullptr, &kept.w, &kept.h) == 0)
    spares_.push_back(kept);
  else
    SDL_DestroyTexture(raster->view.texture);
  // Taken off for a spare too, so spares don't count towards the budget; their small number and
  // short life bound them instead.
  bytes_ -= raster->bytes;
  --textureCount_;
  return picture.rasters.erase(raster);
}

void SpriteCache::Release(const std::string& name) {
  auto found = pictures_.find(name);
  if (found == pictures_.end() || found->second.facts.isPng) return;
  Picture& picture = found->second;
  for (auto it = picture.rasters.begin(); it != picture.rasters.end();) {
    // In frame 10, a texture last used in frame 9 or 10 stays and one last used in frame 8 goes.
    it = it->lastUsed + 1 < frame_ ? Destroy(picture, it, /*spare=*/true) : it + 1;
  }
}

// Just notes the scene. Its textures go in EndFrame, so views already handed out in this frame
// stay valid, and the next scene has the rest of the frame to claim what it shares.
void SpriteCache::SceneLeft() {
  if (sceneHasCover_) {
    scenesToSweep_.push_back(sceneSerial_);
    sweepUnusedSince_ = frame_;
  }
  sceneHasCover_ = false;
  // Pictures asked for from here on carry the next scene's number, which is not in scenesToSweep_.
  ++sceneSerial_;
}

void SpriteCache::SweepLeftScenes() {
  for (auto& [name, picture] : pictures_) {
    if (picture.facts.isPng) continue;
    for (auto it = picture.rasters.begin(); it != picture.rasters.end();) {
      const bool left = std::find(scenesToSweep_.begin(), scenesToSweep_.end(), it->scene) !=
                        scenesToSweep_.end();
      // If the scene was left in frame 42, its textures last used in frame 41 or before go, and
      // those used or prepared again since then stay.
      it = left && it->lastUsed < sweepUnusedSince_ ? Destroy(picture, it) : it + 1;
    }
  }
  scenesToSweep_.clear();
}

// The sweep comes before the budget check because it may free enough on its own. The counter moves
// on last: until then `lastUsed < frame_` means "not used in this frame".
void SpriteCache::EndFrame() {
  if (!scenesToSweep_.empty()) {
    SweepLeftScenes();
    DestroySpares(/*all=*/true);  // a scene's pictures go with it
  }
  DestroySpares(/*all=*/false);
  if (bytes_ > budget_) {
    // Holds keys instead of iterators, since each Destroy shifts the rasters of its picture. A key
    // is unique within a picture, so the search below finds the right one.
    std::vector<std::tuple<std::uint64_t, Picture*, int>> candidates;
    for (auto& [name, picture] : pictures_)
      for (auto& raster : picture.rasters)
        if (raster.lastUsed < frame_ && !picture.facts.isPng)
          candidates.emplace_back(raster.lastUsed, &picture, raster.key);
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    for (auto& [used, picture, key] : candidates) {
      // Stops as soon as the total fits. If the list runs out first, the cache stays over budget,
      // because PNGs and textures of this frame are not candidates.
      if (bytes_ <= budget_) break;
      auto& rasters = picture->rasters;
      Destroy(*picture, std::find_if(rasters.begin(), rasters.end(),
                                     [k = key](const Raster& r) { return r.key == k; }));
    }
  }
  ++frame_;
}

// --- TextCache ---

std::size_t TextCache::KeyHash::operator()(const Key& k) const {
  // The multiplication spreads small sizes over the high bits. Different keys may still share a
  // hash; Key's own comparison of text, size and alignment tells them apart.
  std::size_t h = std::hash<std::string>()(k.text);
  return h ^ (static_cast<std::size_t>(k.pixelSize) * 0x9E3779B97F4A7C15ull) ^
         (static_cast<std::size_t>(k.align) << 7);
}

TextCache::TextCache(SDL_Renderer* renderer, std::string fontPath, std::size_t byteBudget)
    : renderer_(renderer), fontPath_(std::move(fontPath)), budget_(byteBudget) {
  // If this fails, Font returns null from then on, and Get, Lay and Measure give empty results.
  ttfReady_ = TTF_Init() == 0;
  if (!ttfReady_) LogError(std::string("cannot start the text renderer: ") + TTF_GetError());
}

TextCache::~TextCache() {
  for (auto& [key, entry] : entries_) SDL_DestroyTexture(entry.view.texture);
  for (auto& [size, atlas] : atlases_) SDL_DestroyTexture(atlas.texture);
  // Fonts must be closed before TTF_Quit shuts the library down.
  for (auto& [size, font] : fonts_) TTF_CloseFont(font);
  if (ttfReady_) TTF_Quit();
}

TTF_Font* TextCache::Font(int pixelSize) {
  if (!ttfReady_ || fontFailed_) return nullptr;
  auto it = fonts_.find(pixelSize);
  if (it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(fontPath_.c_str(), pixelSize);
  if (!font) {
    LogError("cannot open font " + fontPath_ + ": " + TTF_GetError() + "; text not drawn");
    // One failure stands for every size, so the error is logged once and not on each draw.
    fontFailed_ = true;
    return nullptr;
  }
  fonts_[pixelSize] = font;
  return font;
}

TextureView TextCache::Get(const std::string& text, int pixelSize, TextAlign align) {
  if (!renderer_ || text.empty() || pixelSize <= 0) return {};
  Key key{text, pixelSize, align};
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    it->second.lastUsed = frame_;
    return it->second.view;
  }
  TTF_Font* font = Font(pixelSize);
  if (!font) return {};
  // The alignment is a state of the font, which texts of the same size share, so it is set again
  // before each rendering.
  TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                            : TTF_WRAPPED_ALIGN_CENTER);
  // wrapLength 0 breaks lines only at '\n'.
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
  if (!surface) {
    LogWarning("cannot render text \"" + text + "\": " + TTF_GetError());
    return {};
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
  Entry entry;
  if (texture) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    entry.view = {texture, surface->w, surface->h};
    entry.bytes = TextureBytes(surface->w, surface->h);
  }
  SDL_FreeSurface(surface);
  // Nothing is cached after a failure, so the next Get of this text tries again.
  if (!texture) return {};
  entry.lastUsed = frame_;
  bytes_ += entry.bytes;
  ++renderedTotal_;
  entries_.emplace(std::move(key), entry);
  return entry.view;
}

namespace {

// The next code point of UTF-8 text at `at` (moved past it); a broken byte reads as itself.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& at) {
  // `at` must lie inside the text. The lead byte's high bits tell how many bytes follow.
  auto lead = static_cast<unsigned char>(text[at]);
  int extra = (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : 0;
  // A sequence cut off by the end of the text uses up one byte, as does a stray continuation byte,
  // so the caller's loop always moves forward.
  if (extra == 0 || at + extra >= text.size()) {
    ++at;
    return lead;
  }
  // Keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07 for one, two or three bytes to follow.
  // The bytes C3 A9 give 3, then (3 << 6) | 0x29 = 0xE9, which is é.
  std::uint32_t code = lead & (0x3fu >> extra);
  for (int i = 1; i <= extra; ++i) {
    auto next = static_cast<unsigned char>(text[at + i]);
    // Only the lead byte is used up, so the byte that broke the sequence is read as a start of its
    // own.
    if ((next & 0xc0) != 0x80) {
      ++at;
      return lead;
    }
    code = (code << 6) | (next & 0x3fu);
  }
  at += static_cast<std::size_t>(extra) + 1;
  return code;
}

// The largest atlas side for a pixel size (0: the size is too large for an atlas). An atlas
// starts at an eighth of that and doubles when full, so a size that shows a few words takes
// little memory; a full atlas of the largest side sends its texts back to one texture each.
int MaxAtlasSide(int pixelSize) {
  if (pixelSize <= 32) return 512;
  if (pixelSize <= 64) return 1024;
  if (pixelSize <= 128) return 2048;
  return 0;
}

constexpr int kGutter = 2;  // transparent pixels around each glyph: no bleeding when filtered

}  // namespace

TextCache::Atlas* TextCache::AtlasFor(int pixelSize) {
  // Size 20 starts at 512 / 8 = 64 and can grow to 128, 256 and 512. Once the atlas of 512 is
  // full, null sends the text to Get.
  int side = MaxAtlasSide(pixelSize) / 8;
  if (side == 0) return nullptr;
  auto it = atlases_.find(pixelSize);
  if (it != atlases_.end()) {
    Atlas& old = it->second;
    if (!old.full) return &old;
    if (old.side * 2 > MaxAtlasSide(pixelSize)) return nullptr;
    // Full: start again twice as large; its glyphs are rendered anew as texts need them.
    side = old.side * 2;
    SDL_DestroyTexture(old.texture);
    bytes_ -= old.bytes;
    // Cached layouts hold the old texture and positions inside it, so they must go together with
    // the atlas.
    std::erase_if(layouts_, [&](const auto& e) { return e.first.pixelSize == pixelSize; });
    atlases_.erase(it);
  }
  SDL_Texture* texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, side, side);
  if (!texture) return nullptr;
  // A new texture's contents are undefined. Cleared to transparent, the gutters add nothing to a
  // glyph's edge when it is filtered.
  std::vector<std::uint32_t> clear(static_cast<std::size_t>(side) * side, 0);
  SDL_UpdateTexture(texture, nullptr, clear.data(), side * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  // The entry is made after the texture exists, so each atlas in the map has one.
  Atlas& atlas = atlases_[pixelSize];
  atlas.texture = texture;
  atlas.side = side;
  atlas.shelfX = atlas.shelf_y = kGutter;
  atlas.bytes = TextureBytes(side, side);
  bytes_ += atlas.bytes;
  return &atlas;
}

// Null means the glyph can't be had now, and Lay gives up on the whole text. The pointer returned
// stays valid while other glyphs are added, since the map doesn't move its elements.
const TextCache::Glyph* TextCache::GlyphOf(Atlas& atlas, TTF_Font* font, std::uint32_t code) {
  auto it = atlas.glyphs.find(code);
  if (it != atlas.glyphs.end()) return &it->second;
  Glyph glyph;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(font, code, &minx, &maxx, &miny, &maxy, &advance) != 0) return nullptr;
  glyph.advance = advance;
  // A glyph that reaches 3 pixels left of the pen has minx -3 and origin 3. Lay moves its quad
  // left by that much, so the pen falls where it should.
  glyph.origin = std::max(0, -minx);
  // A glyph is rendered as the one-letter text would be: as tall as the font, the pen at
  // `origin`; a space renders nothing and only moves the pen.
  SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, code, SDL_Color{255, 255, 255, 255});
  if (rendered) {
    // SDL_UpdateTexture copies the bytes as they are, so they must be in the atlas's own format.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!surface) return nullptr;
    int w = surface->w, h = surface->h;
    // Glyphs fill shelves from left to right. In an atlas of 64, a glyph 30 wide goes to x = 2 and
    // moves shelfX to 34; a second one would need 34 + 30 + 2 = 66, so it opens a shelf below the
    // tallest glyph of this one.
    if (atlas.shelfX + w + kGutter > atlas.side) {
      atlas.shelfX = kGutter;
      atlas.shelf_y += atlas.shelf_h + kGutter;
      atlas.shelf_h = 0;
    }
    if (atlas.shelf_y + h + kGutter > atlas.side || w + 2 * kGutter > atlas.side) {
      SDL_FreeSurface(surface);
      atlas.full = true;  // grown (or given up) by the next AtlasFor
      return nullptr;
    }
    glyph.source = {atlas.shelfX, atlas.shelf_y, w, h};
    SDL_UpdateTexture(atlas.texture, &glyph.source, surface->pixels, surface->pitch);
    SDL_FreeSurface(surface);
    atlas.shelfX += w + kGutter;
    atlas.shelf_h = std::max(atlas.shelf_h, h);
  }
  return &atlas.glyphs.emplace(code, glyph).first->second;
}

const TextCache::Layout* TextCache::Lay(const std::string& text, int pixelSize, TextAlign align) {
  if (!renderer_ || text.empty() || pixelSize <= 0) return nullptr;
  Key key{text, pixelSize, align};
  auto found = layouts_.find(key);
  if (found != layouts_.end()) {
    // Layouts go with their atlas, so the atlas is there.
    found->second.lastUsed = atlases_[pixelSize].lastUsed = frame_;
    return &found->second.layout;
  }
  TTF_Font* font = Font(pixelSize);
  if (!font) return nullptr;
  // Must come before the entry in layouts_ is made: growing the atlas erases the layouts of this
  // size, and the new one would go with them.
  Atlas* atlas = AtlasFor(pixelSize);
  if (!atlas) return nullptr;
  atlas->lastUsed = frame_;
  CachedLayout& cached = layouts_[key];
  cached.lastUsed = frame_;
  Layout& out = cached.layout;
  out.quads.clear();
  // The box is the one-texture text's: the widest line, and the last line as tall as the
  // font. Lines are aligned within the widest, as that text aligns them.
  const std::string_view whole = text;
  std::vector<std::pair<std::string_view, int>> lines;  // text, width
  int widest = 0;
  // The `<=` counts an empty line after a final newline: "a\n" gives two lines. Measure splits in
  // the same way, so both find the same box.
  for (std::size_t start = 0; start <= whole.size();) {
    std::size_t end = whole.find('\n', start);
    if (end == std::string_view::npos) end = whole.size();
    std::string_view run = whole.substr(start, end - start);
    int w = 0, h = 0;
    if (!run.empty()) TTF_SizeUTF8(font, std::string(run).c_str(), &w, &h);
    widest = std::max(widest, w);
    lines.emplace_back(run, w);
    start = end + 1;
  }
  const int lineSkip = TTF_FontLineSkip(font);
  out.texture = atlas->texture;
  out.side = atlas->side;
  out.width = widest;
  // Three lines with a skip of 20 and a font height of 24 make 2 * 20 + 24 = 64.
  out.height = static_cast<int>(lines.size() - 1) * lineSkip + TTF_FontHeight(font);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    auto [run, line_w] = lines[line];
    // In a box 100 wide, a line of 60 starts at 0, 40 or 20 for left, right or centre.
    int x = align == TextAlign::Left    ? 0
            : align == TextAlign::Right ? out.width - line_w
                                        : (out.width - line_w) / 2;
    int pen = 0;
    std::uint32_t previous = 0;
    for (std::size_t at = 0; at < run.size();) {
      std::uint32_t code = NextCodePoint(run, at);
      // Kerning depends on the pair, so it moves the pen before the second glyph is placed. The
      // first glyph of a line has no predecessor and gets none.
      if (previous) pen += TTF_GetFontKerningSizeGlyphs32(font, previous, code);
      previous = code;
      const Glyph* glyph = GlyphOf(*atlas, font, code);
      if (!glyph) {
        // Removes the half-filled layout, which the next call would otherwise return as complete.
        // If the atlas was full, that next call grows it through AtlasFor.
        layouts_.erase(key);
        return nullptr;
      }
      if (glyph->source.w > 0)
        out.quads.push_back({glyph->source, static_cast<float>(x + pen - glyph->origin),
                             static_cast<float>(static_cast<int>(line) * lineSkip)});
      pen += glyph->advance;
    }
  }
  return &out;
}

// Needs the font but no renderer. Gives a zero size for an empty text, a size of 0 or below, or a
// font that can't be opened.
Vec2 TextCache::Measure(std::string_view text, int pixelSize) {
  TTF_Font* font = pixelSize > 0 ? Font(pixelSize) : nullptr;
  if (!font || text.empty()) return {};
  int widest = 0, lines = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    int w = 0, h = 0;
    if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &w, &h) == 0)
      widest = std::max(widest, w);
    ++lines;
    start = end + 1;
  }
  int lineHeight = TTF_FontLineSkip(font);
  // The last line is as tall as the font, not a whole line skip (matches the rendered box).
  float height = static_cast<float>((lines - 1) * lineHeight + TTF_FontHeight(font));
  return {static_cast<float>(widest), height};
}

// Texts with a texture of their own go first, because an atlas serves many texts and its glyphs
// would have to be rendered again. bytes_ counts both kinds.
void TextCache::EndFrame() {
  if (bytes_ > budget_) {
    std::vector<std::pair<std::uint64_t, const Key*>> candidates;
    for (auto& [key, entry] : entries_)
      if (entry.lastUsed < frame_) candidates.emplace_back(entry.lastUsed, &key);
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [used, key] : candidates) {
      if (bytes_ <= budget_) break;
      // The pointer leads into the map's own element, so it must not be used once that element is
      // erased; the other candidates' pointers stay valid.
      auto it = entries_.find(*key);
      SDL_DestroyTexture(it->second.view.texture);
      bytes_ -= it->second.bytes;
      entries_.erase(it);
    }
    // Then whole atlases of sizes not drawn this frame, least recently used first.
    while (bytes_ > budget_) {
      auto oldest = atlases_.end();
      for (auto it = atlases_.begin(); it != atlases_.end(); ++it)
        if (it->second.lastUsed < frame_ &&
            (oldest == atlases_.end() || it->second.lastUsed < oldest->second.lastUsed))
          oldest = it;
      // The atlases left were drawn in this frame and stay, even over budget.
      if (oldest == atlases_.end()) break;
      SDL_DestroyTexture(oldest->second.texture);
      bytes_ -= oldest->second.bytes;
      // Copied first, because `oldest` is gone after the erase while the layouts are matched by
      // this size.
      int size = oldest->first;
      std::erase_if(layouts_, [&](const auto& e) { return e.first.pixelSize == size; });
      atlases_.erase(oldest);
    }
  }
  // Layouts are small; the ones of texts no longer drawn go after a second or so.
  if (layouts_.size() > 64)
    std::erase_if(layouts_, [&](const auto& e) { return e.second.lastUsed + 60 < frame_; });
  // Fonts are few (one per drawn size) but an animated size could open many: keep a bound.
  while (fonts_.size() > 24) {
    // The map is ordered by size, so the smallest font goes first. Font opens it again when it is
    // next needed, and textures already rendered don't depend on it.
    TTF_CloseFont(fonts_.begin()->second);
    fonts_.erase(fonts_.begin());
  }
  ++frame_;
}

}  // namespace zb::gfx
