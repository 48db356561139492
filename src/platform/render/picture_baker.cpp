#include "platform/render/picture_baker.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <filesystem>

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

SDL_Surface* RasteriseSvg(const std::string& svg, int width) {
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  if (!rw) return nullptr;
  SDL_Surface* surface = IMG_LoadSizedSVG_RW(rw, width, 0);
  SDL_RWclose(rw);
  return surface;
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
    // Rasterise once at a small size to learn the picture's aspect and find a bad file now,
    // not in the middle of a later frame.
    SDL_Surface* probe = RasteriseSvg(svg, 16);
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
    SDL_Surface* surface = RasteriseSvg(*job->svg, job->width);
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
    surface = RasteriseSvg(*pictures_[name].svg, width);
  }
  if (!surface)
    LogWarning("cannot rasterise sprite '" + name + "' at " + std::to_string(width) +
               " px: " + IMG_GetError());
  return surface;
}

}  // namespace zb::gfx
