#include "app/game_host.h"

#include <chrono>

#include "app/ad_card.h"
#include "app/game_rooms.h"
#include "platform/log.h"

namespace zb {
namespace {

ads::AdNetworkSettings AdSettingsFor(const Options& options) {
  ads::AdNetworkSettings settings;
  settings.mode = ads::AdNetworkModeFromName(options.ads).value_or(ads::AdNetworkMode::Fill);
  settings.auto_close = options.headless;  // nobody is there to close a headless ad
  return settings;
}

}  // namespace

GameHost::GameHost(const Options& options, const std::filesystem::path& assets)
    : options_(options),
      // The store opens before the first scene: the data manager reads it on creation.
      store_(OpenProgressStore(ResolveDataDir(options.dataDir))),
      audio_(options.headless ? MakeSilentAudioDevice() : OpenAudioDevice(true)),
      templates_(std::in_place, assets),
      links_(/*spawnAllowed=*/!options.headless),
      adNetwork_(AdSettingsFor(options)) {
  // A window when playing; offscreen when a headless run saves a screenshot.
  gfx::RenderSettings renderSettings;
  renderSettings.assets_dir = assets.string();
  if (!options.headless) {
    gfx::WindowSettings window;
    window.vsync = options.vsync;
    renderer_ = gfx::Renderer::OpenWindow(window, renderSettings);
    if (!renderer_) {
      LogError("no window could be opened; use --headless to run without one");
      ok_ = false;
    }
  } else if (options.screenshot) {
    renderer_ = gfx::Renderer::OpenOffscreen(renderSettings);
    if (!renderer_) ok_ = false;
  } else if (options.play || options.checkMap) {
    // A measured play run submits every frame to the null target.
    renderer_ = gfx::Renderer::OpenNull(renderSettings);
  }
  if (renderer_) renderSystem_.emplace(*renderer_);

  Services services;
  services.assets = assets;
  services.store = store_.get();
  services.audio = audio_.get();
  services.clips = &clips_;
  services.templates = &*templates_;
  services.links = &links_;
  services.ads = &adNetwork_;
  services.headless = options.headless;
  if (options.author) services.chosenLevel = *options.author;
  if (options.play) services.chosenLevel = *options.play;

  world_ = std::make_unique<World>(services);
  world_->random().Seed(
      options.seed
          ? options.seed
          : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  world_->AddSystem(&audioClock_);
  world_->AddSystem(&physics_);
  if (renderSystem_) world_->AddSystem(&*renderSystem_);
  RegisterGameRooms(*world_);
}

void GameHost::StepFrameOrAd(double dt) {
  if (!adNetwork_.GameTimeStopped()) {
    world_->Step(dt);
    return;
  }
  // The ad covers the game and the game's time stands still (the SDK's pause option).
  adInput_.BeginFrame();
  if (InputSource* source = world_->inputSource())
    source->Sample(world_->time().frameCount, world_->time().time, adInput_);
  AdCard::Step(adNetwork_, dt, adInput_, renderer_.get());
}

}  // namespace zb
