#include "platform/render/picture_baker.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/asset_names.h"
#include "platform/file_read.h"
#include "platform/log.h"

namespace zb::gfx {

namespace {

// The picture file's bytes; false when there is none, and when it is there (`present`)
// but cannot be read (a pipe, a device, too large), after one line.
bool ReadPictureFile(const std::string& path, std::string& out, bool& present) {
  std::string why;
  present = true;
  if (ReadWholeFile(path, kMaxPictureBytes, out, why)) return true;
  std::error_code ec;
  present = std::filesystem::exists(path, ec);
  if (present) LogWarning("cannot read sprite file " + path + ": " + why + "; not drawn");
  return false;
}

SDL_Surface* LoadPng(const std::string& png) {
  SDL_RWops* rw = SDL_RWFromConstMem(png.data(), static_cast<int>(png.size()));
  return rw ? IMG_Load_RW(rw, /*freesrc=*/1) : nullptr;
}

// A picture of one colour all over (a fade's plain square) looks the same at any size: it is
// kept as a few pixels of that colour, stretched when drawn, rather than as a full-window
// raster to hold, upload and sample. The copy, or null when it has more than one colour.
SDL_Surface* OneColourSurface(SDL_Surface* surface) {
  constexpr int kSide = 4;
  if (!surface || surface->format->BytesPerPixel != 4 || surface->w * surface->h <= kSide * kSide)
    return nullptr;
  if (SDL_MUSTLOCK(surface)) return nullptr;
  const auto* first = static_cast<const std::uint32_t*>(surface->pixels);
  const std::uint32_t colour = *first;
  for (int y = 0; y < surface->h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < surface->w; ++x)
      if (row[x] != colour) return nullptr;
  }
  SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, surface->format->format);
  if (small) SDL_FillRect(small, nullptr, colour);
  return small;
}

SDL_Surface* RasteriseSvg(const std::string& svg, int width) {
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  if (!rw) return nullptr;
  SDL_Surface* surface = IMG_LoadSizedSVG_RW(rw, width, 0);
  SDL_RWclose(rw);
  return surface;
}

// The picture to keep and draw: the raster, or a few pixels for one of a single colour.
SDL_Surface* BakeSvg(const std::string& svg, int width) {
  SDL_Surface* surface = RasteriseSvg(svg, width);
  if (SDL_Surface* small = OneColourSurface(surface)) {
    SDL_FreeSurface(surface);
    return small;
  }
  return surface;
}

// The number an attribute of the tag gives in plain pixels ("12", "12.5px"); false when the
// tag has no such attribute or it gives something else (units, a percentage).
bool PixelAttribute(std::string_view tag, std::string_view name, float& value) {
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const size_t eq = at + name.size();
    const bool separate = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
    if (!separate || eq + 1 >= tag.size() || tag[eq] != '=') continue;
    const char quote = tag[eq + 1];
    const size_t end = tag.find(quote, eq + 2);
    if ((quote != '"' && quote != '\'') || end == std::string_view::npos) return false;
    std::string text(tag.substr(eq + 2, end - eq - 2));
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "px") == 0)
      text.resize(text.size() - 2);
    char* rest = nullptr;
    value = std::strtof(text.c_str(), &rest);
    return rest != text.c_str() && *rest == '\0' && value > 0;
  }
  return false;
}

// The size an SVG's root element declares in pixels: its width and height, else its
// viewBox's. False when it declares none this reading understands.
bool DeclaredSvgSize(std::string_view svg, float& width, float& height) {
  const size_t open = svg.find("<svg");
  const size_t close = svg.find('>', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return false;
  const std::string_view tag = svg.substr(open + 4, close - open - 4);
  float box[4] = {0, 0, 0, 0};
  bool hasBox = false;
  if (size_t at = tag.find("viewBox=\""); at != std::string_view::npos) {
    std::string numbers(tag.substr(at + 9, tag.find('"', at + 9) - at - 9));
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    hasBox = std::sscanf(numbers.c_str(), "%f %f %f %f", &box[0], &box[1], &box[2], &box[3]) == 4;
  }
  if (!PixelAttribute(tag, "width", width)) {
    if (tag.find(" width=") != std::string_view::npos || !hasBox) return false;
    width = box[2];
  }
  if (!PixelAttribute(tag, "height", height)) {
    if (tag.find(" height=") != std::string_view::npos || !hasBox) return false;
    height = box[3];
  }
  return width > 0 && height > 0;
}

// The aspect of the probe Learn would otherwise rasterise: 16 pixels wide and as high as
// the rasteriser makes it (it rounds up, in single precision), so that both ways give the
// same raster sizes.
constexpr int kProbeWidth = 16;
float ProbeAspect(float width, float height) {
  const float scale = static_cast<float>(kProbeWidth) / width;
  const int probeHeight = static_cast<int>(std::ceil(height * scale));
  return probeHeight > 0 ? static_cast<float>(kProbeWidth) / static_cast<float>(probeHeight) : 0;
}

}  // namespace

PictureBaker::PictureBaker(std::string spritesDir, bool worker)
    : dir_(std::move(spritesDir)), useWorker_(worker) {}

PictureBaker::~PictureBaker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  for (auto& [key, job] : jobs_) SDL_FreeSurface(job->surface);
}

const PictureBaker::Facts& PictureBaker::Learn(const std::string& name) {
  auto found = pictures_.find(name);
  if (found != pictures_.end()) return found->second.facts;
  Picture& picture = pictures_[name];
  Facts& facts = picture.facts;
  if (name.empty()) {
    facts.missing = true;
    LogWarning("sprite with an empty picture name: nothing drawn");
    return facts;
  }
  // A picture name comes from a template a player may have made: it picks a file of the
  // sprites folder and never one elsewhere.
  if (!StaysInsideItsFolder(name)) {
    facts.missing = true;
    LogWarning("sprite picture '" + name + "' names a file outside the sprites folder: not drawn");
    return facts;
  }
  std::string svgPath = dir_ + "/" + name + ".svg";
  std::string svg;
  bool present = false;
  if (ReadPictureFile(svgPath, svg, present)) {
    // The aspect the file declares: a scene's pictures are learned in the frame that builds
    // it, and rasterising each (even small) would take milliseconds there. A file that
    // declares none this reading understands is rasterised once at a small size instead, to
    // learn its aspect and find a bad file now, not in the middle of a later frame.
    float width = 0, height = 0;
    if (DeclaredSvgSize(svg, width, height) && ProbeAspect(width, height) > 0) {
      facts.aspect = ProbeAspect(width, height);
      picture.svg = std::make_shared<const std::string>(std::move(svg));
      return facts;
    }
    SDL_Surface* probe = RasteriseSvg(svg, kProbeWidth);
    if (!probe || probe->w <= 0 || probe->h <= 0) {
      LogWarning("cannot read sprite file " + svgPath + ": " +
                 (probe ? std::string("empty picture") : std::string(IMG_GetError())));
      facts.missing = true;
    } else {
      facts.aspect = static_cast<float>(probe->w) / static_cast<float>(probe->h);
      picture.svg = std::make_shared<const std::string>(std::move(svg));
    }
    SDL_FreeSurface(probe);
    return facts;
  }
  std::string pngPath = dir_ + "/" + name + ".png";
  std::string png;
  if (!present && ReadPictureFile(pngPath, png, present)) {
    SDL_Surface* surface = LoadPng(png);
    if (!surface) {
      LogWarning("cannot read sprite file " + pngPath + ": " + IMG_GetError());
      facts.missing = true;
      return facts;
    }
    facts.isPng = true;
    facts.aspect = static_cast<float>(surface->w) / static_cast<float>(surface->h);
    picture.path = pngPath;
    picture.png = std::move(png);
    SDL_FreeSurface(surface);
    return facts;
  }
  facts.missing = true;
  if (present) return facts;  // there, but unreadable: said already
  LogWarning("sprite picture '" + name + "' not found (no " + svgPath + " nor .png): not drawn");
  return facts;
}

void PictureBaker::BakeAhead(const std::string& name, int width) {
  const Facts& facts = Learn(name);
  if (facts.missing || facts.isPng) return;
  auto job = std::make_shared<Job>();
  job->name = name;
  job->width = width;
  job->svg = pictures_[name].svg;
  {
    std::lock_guard lock(mutex_);
    if (!jobs_.emplace(std::make_pair(name, width), job).second) return;
    queue_.push_back(job);
    // Without threads the job waits in the queue for Take, which makes it itself.
    if (useWorker_ && !worker_.joinable()) worker_ = std::thread([this] { Work(); });
  }
  changed_.notify_all();
}

void PictureBaker::BakeAhead(const std::string& name, float widthPx, float heightPx, int maxSide) {
  const Facts& facts = Learn(name);
  if (facts.missing || facts.isPng) return;
  BakeAhead(name, RasterWidth(widthPx, heightPx, facts.aspect, maxSide));
}

void PictureBaker::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::shared_ptr<Job> job = queue_.front();
    queue_.pop_front();
    lock.unlock();
    SDL_Surface* surface = BakeSvg(*job->svg, job->width);
    lock.lock();
    job->surface = surface;
    job->done = true;
    changed_.notify_all();
  }
}

void PictureBaker::Finish() {
  if (!useWorker_) return;  // nobody else rasterises: Take makes what is queued
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    if (!queue_.empty()) return false;
    for (auto& [key, job] : jobs_)
      if (!job->done) return false;
    return true;
  });
}

bool PictureBaker::Done(const std::string& name, int width) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(std::make_pair(name, width));
  return !useWorker_ || it == jobs_.end() || it->second->done;
}

SDL_Surface* PictureBaker::Take(const std::string& name, int width) {
  const Facts& facts = Learn(name);
  if (facts.missing) return nullptr;
  if (facts.isPng) {
    const Picture& picture = pictures_[name];
    SDL_Surface* surface = LoadPng(picture.png);
    if (!surface) LogWarning("cannot read sprite file " + picture.path + ": " + IMG_GetError());
    return surface;
  }
  std::shared_ptr<Job> job;
  {
    std::unique_lock lock(mutex_);
    auto it = jobs_.find(std::make_pair(name, width));
    if (it != jobs_.end()) {
      job = it->second;
      jobs_.erase(it);
      // Not started yet: make it here rather than wait behind the others.
      auto queued = std::find(queue_.begin(), queue_.end(), job);
      if (queued != queue_.end()) {
        queue_.erase(queued);
        job.reset();
      } else {
        changed_.wait(lock, [&] { return job->done; });
      }
    }
  }
  SDL_Surface* surface = nullptr;
  if (job) {
    surface = job->surface;
    job->surface = nullptr;
    ++bakedAheadTotal_;
  } else {
    surface = BakeSvg(*pictures_[name].svg, width);
  }
  if (!surface)
    LogWarning("cannot rasterise sprite '" + name + "' at " + std::to_string(width) +
               " px: " + IMG_GetError());
  return surface;
}

}  // namespace zb::gfx
