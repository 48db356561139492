#pragma once
// PictureBaker: the CPU side of sprite pictures (internal to the render backend and to the
// host that starts it early; callers draw through renderer.h).
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/compat/threads.h"

struct SDL_Surface;

namespace zb::gfx {

// The width in pixels a picture of the given aspect (width / height) is rasterised at to
// cover widthPx x heightPx: a size of the 1.25 ladder, at most maxSide (and its height
// too).
int RasterWidth(float widthPx, float heightPx, float aspect, int maxSide);

// The CPU side of sprite pictures: reads NAME.svg / NAME.png from a folder and rasterises
// pictures to surfaces, now or ahead on its own worker thread. It needs no renderer, so a
// host can start rasterising the first scene's pictures while the window is still opening.
// Call it from one thread (the one that draws); only the rasterising runs on the worker.
class PictureBaker {
 public:
  // Without a `worker` (builds without threads) nothing is rasterised ahead: what is asked
  // for ahead waits for Take, which makes it, and Done is always true.
  explicit PictureBaker(std::string spritesDir, bool worker = kHaveThreads);
  ~PictureBaker();  // waits for the picture being rasterised, drops the rest
  PictureBaker(const PictureBaker&) = delete;
  PictureBaker& operator=(const PictureBaker&) = delete;

  struct Facts {
    bool missing = false;  // no such picture, or unreadable (one warning, the first time)
    bool isPng = false;
    float aspect = 1;  // width / height of the picture itself
  };
  // Reads the picture (once) and learns its aspect, on the calling thread.
  const Facts& Learn(const std::string& name);

  // Starts rasterising the SVG picture at `width` pixels on the worker, unless that is done
  // or under way already.
  void BakeAhead(const std::string& name, int width);
  // The same for the width that covers widthPx x heightPx (RasterWidth).
  void BakeAhead(const std::string& name, float widthPx, float heightPx, int maxSide = 4096);

  // The picture at `width` pixels (an SVG) or as stored (a PNG): baked ahead (waiting for
  // the worker if it is on it) or made now. The caller owns the surface; null (one
  // warning) when it cannot be made.
  SDL_Surface* Take(const std::string& name, int width);
  // Waits until the worker has rasterised everything asked for so far.
  void Finish();
  // Take would not wait for the worker: the picture at `width` is rasterised ahead, or was
  // never asked for, or is a PNG or missing.
  bool Done(const std::string& name, int width);

  int bakedAheadTotal() const { return bakedAheadTotal_; }

 private:
  struct Picture {
    Facts facts;
    std::shared_ptr<const std::string> svg;  // file content, kept for re-rasterising
    std::string png;                         // a PNG picture's file content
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
  int bakedAheadTotal_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Job>> queue_;                            // waiting for the worker
  std::map<std::pair<std::string, int>, std::shared_ptr<Job>> jobs_;  // every job not taken
  bool stopping_ = false;
  const bool useWorker_;
  std::thread worker_;  // started with the first job
};

}  // namespace zb::gfx
