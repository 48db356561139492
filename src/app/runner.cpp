#include "app/runner.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "app/ad_card.h"
#include "app/game_rooms.h"
#include "data/scene_names.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/input.h"
#include "platform/links/link_opener.h"
#include "platform/log.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/render/sdl_input.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/store/progress_store.h"
#include "platform/templates.h"
#include "platform/world.h"
#include "track/batch_authoring.h"

namespace zb {
namespace {

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// Real time at the display's pace: vsync (when on) waits for each refresh.
int RunWindowed(World& world, gfx::Renderer& renderer, ads::AdNetwork& adNetwork,
                const char* firstScene) {
  SdlInputSource input(renderer);
  world.SetInputSource(&input);
  if (!world.LoadSceneNow(firstScene)) return 1;
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  double dt = 1.0 / 60;
  // With vsync each present waits for the display. Where a driver ignores vsync (or there
  // is no display refresh, as under Xvfb) the loop is held to the refresh rate instead of
  // spinning; --vsync off runs uncapped.
  int refresh = renderer.RefreshRateHz();
  const double minFrame = renderer.vsync() ? 1.0 / (refresh > 0 ? refresh : 60) : 0;
  while (!input.QuitRequested()) {
    if (adNetwork.GameTimeStopped()) {
      // The ad covers the game and its time stands still (the SDK's pause option).
      world.mutableInput().BeginFrame();
      input.Sample(world.time().frameCount, world.time().time, world.mutableInput());
      AdCard::Step(adNetwork, dt, world.input(), &renderer);
    } else {
      world.Step(dt);
    }
    auto now = Clock::now();
    dt = std::chrono::duration<double>(now - last).count();
    if (dt < minFrame * 0.5) {
      std::this_thread::sleep_for(std::chrono::duration<double>(minFrame - dt));
      now = Clock::now();
      dt = std::chrono::duration<double>(now - last).count();
    }
    last = now;
  }
  return 0;
}

}  // namespace

std::filesystem::path FindAssets(const Options& options) {
  if (options.assets) return *options.assets;
  if (const char* env = std::getenv("ZIGBEAT_ASSETS"); env && *env) return env;
  std::error_code ec;
  auto installed = ExecutableDir() / ".." / "share" / "zigbeat" / "assets";
  if (std::filesystem::is_directory(installed, ec)) return installed;
  return ZIGBEAT_DEFAULT_ASSETS;
}

int RunGame(const Options& options) {
  std::filesystem::path assets = FindAssets(options);
  std::error_code ec;
  if (!std::filesystem::is_directory(assets, ec)) {
    LogError("the assets folder " + assets.string() + " does not exist (see --assets)");
    return 1;
  }

  // The store opens before the first scene: the data manager reads it on creation.
  std::unique_ptr<ProgressStore> store = OpenProgressStore(ResolveDataDir(options.dataDir));
  std::unique_ptr<AudioDevice> audio =
      options.headless ? MakeSilentAudioDevice() : OpenAudioDevice(true);
  AudioClipCache clips;
  TemplateLibrary templates(assets);
  LinkOpener links(/*spawnAllowed=*/!options.headless);
  ads::AdNetworkSettings adSettings;
  adSettings.mode = ads::AdNetworkModeFromName(options.ads).value_or(ads::AdNetworkMode::Fill);
  adSettings.auto_close = options.headless;  // nobody is there to close a headless ad
  ads::AdNetwork adNetwork(adSettings);

  Services services;
  services.assets = assets;
  services.store = store.get();
  services.audio = audio.get();
  services.clips = &clips;
  services.templates = &templates;
  services.links = &links;
  services.ads = &adNetwork;
  services.headless = options.headless;

  // The systems and the renderer are made before the world, so that they outlive it:
  // the world's last objects still tell them they are going.
  AudioClockSystem audioClock;
  PhysicsSystem physics;

  // A window when playing; offscreen when a headless run saves a screenshot.
  gfx::RenderSettings renderSettings;
  renderSettings.assets_dir = assets.string();
  std::unique_ptr<gfx::Renderer> renderer;
  if (!options.headless) {
    gfx::WindowSettings window;
    window.vsync = options.vsync;
    renderer = gfx::Renderer::OpenWindow(window, renderSettings);
    if (!renderer) {
      LogError("no window could be opened; use --headless to run without one");
      return 1;
    }
  } else if (options.screenshot) {
    renderer = gfx::Renderer::OpenOffscreen(renderSettings);
    if (!renderer) return 1;
  }
  std::optional<RenderSystem> renderSystem;
  if (renderer) renderSystem.emplace(*renderer);

  World world(services);
  world.random().Seed(
      options.seed
          ? options.seed
          : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  world.AddSystem(&audioClock);
  world.AddSystem(&physics);
  if (renderSystem) world.AddSystem(&*renderSystem);
  RegisterGameRooms(world);

  // The authoring scene lays the level given on the command line, in a window or not.
  if (options.author) world.services().chosenLevel = *options.author;
  if (options.taps) return RunBatchAuthoring(world, *options.author, *options.taps, options.dt);

  if (!options.headless)
    return RunWindowed(world, *renderer, adNetwork, options.author ? kAuthoringScene : kBootScene);

  std::optional<ScriptedInput> script;
  if (options.script) {
    std::string error;
    script = ScriptedInput::FromFile(*options.script, error);
    if (!script) {
      LogError(error);
      return 1;
    }
  } else {
    script.emplace();
  }
  world.SetInputSource(&*script);

  const char* first = options.author ? kAuthoringScene : kBootScene;
  if (!world.LoadSceneNow(first)) return 1;

  long frames = options.frames.value_or(600);
  // Headless runs draw only the frame they save: the software renderer is slow.
  if (renderSystem) renderSystem->SetEnabled(false);
  for (long i = 0; i < frames && !script->QuitRequested(); ++i) {
    if (renderSystem && (i == frames - 1 || script->QuitRequested()))
      renderSystem->SetEnabled(true);
    if (adNetwork.GameTimeStopped())
      AdCard::Step(adNetwork, options.dt, world.input(), nullptr);
    else
      world.Step(options.dt);
  }
  if (renderer && options.screenshot && !renderer->SavePng(*options.screenshot)) return 1;
  return 0;
}

}  // namespace zb
