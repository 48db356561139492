#pragma once
// GameHost: everything a run of the game stands on, made once: the progress store, the
// audio device and clip cache, the template library, the link opener, the simulated ad
// network, the frame systems (audio clock, physics, render), the renderer (a window, an
// offscreen target for a headless screenshot, or none) and the world with every room
// registered. Each run mode (run_modes.h) takes a host and drives its frames.
#include <filesystem>
#include <memory>
#include <optional>

#include "app/link_failure_notice.h"
#include "app/options.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/input.h"
#include "platform/links/link_opener.h"
#include "platform/physics/physics_system.h"
#include "platform/render/picture_baker.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/store/progress_store.h"
#include "platform/templates.h"
#include "platform/world.h"

namespace zb {

class GameHost {
 public:
  // Makes the backends and the world for `options` with assets from `assets`. Check ok():
  // false after one line when no window could be opened (or the offscreen target failed).
  GameHost(const Options& options, const std::filesystem::path& assets);
  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  bool ok() const { return ok_; }
  World& world() { return *world_; }
  gfx::Renderer* renderer() { return renderer_.get(); }
  RenderSystem* renderSystem() { return renderSystem_ ? &*renderSystem_ : nullptr; }
  ads::AdNetwork& adNetwork() { return adNetwork_; }
  const Options& options() const { return options_; }
  // The seed the world's random numbers started from (--seed, or one from the clock).
  uint64_t seed() const { return seed_; }
  // The files an output (--record, --screenshot, --render-map) must never replace: the
  // progress store's.
  std::vector<std::filesystem::path> KeptFiles() const;

  // One frame of `dt` seconds: the world's frame, or, while a shown ad stops the game's
  // time, the ad card's. Input is sampled fresh for that frame either way: the world samples
  // its own source in its frame; during an ad the same source is sampled for the card.
  // Headless, the ad network runs on the frame clock: the step first moves it on by dt and
  // waits until the handlers of the ad events due by then have run, so the ad manager's
  // Update sees them in the same frame on every run. In a window the network keeps real
  // time and the step waits for nothing.
  void StepFrameOrAd(double dt);

 private:
  // --audio-out: the mix goes to the file too.
  void RecordTheMix(const std::string& wavPath);
  Options options_;
  bool ok_ = true;
  uint64_t seed_ = 0;
  // Made first: it starts rasterising the boot screen's pictures while the rest opens.
  std::shared_ptr<gfx::PictureBaker> pictures_;
  // Declared in the order they must be made; the world comes last so that it goes first
  // and its last objects can still tell the systems they are going.
  std::unique_ptr<ProgressStore> store_;
  std::unique_ptr<AudioDevice> audio_;
  AudioClipCache clips_;
  std::optional<TemplateLibrary> templates_;
  LinkOpener links_;
  LinkFailureNotice linkNotice_{links_};
  ads::AdNetwork adNetwork_;
  AudioClockSystem audioClock_;
  PhysicsSystem physics_;
  std::unique_ptr<gfx::Renderer> renderer_;
  std::optional<RenderSystem> renderSystem_;
  Input adInput_;
  std::unique_ptr<World> world_;
};

}  // namespace zb
