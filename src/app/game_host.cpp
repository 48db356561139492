#include "app/game_host.h"

#ifndef __EMSCRIPTEN__
#include "platform/sound/audio_recorder.h"
#endif

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "app/ad_card.h"
#include "app/game_rooms.h"
#include "app/runner.h"
#include "boot/boot_scene.h"
#include "data/data_manager.h"
#include "import/player_levels.h"
#include "platform/compat/threads.h"
#include "platform/log.h"
#include "platform/song_picker.h"
#include "platform/render/view.h"
#include "platform/render/window_environment.h"
#include "platform/startup_marks.h"
#include "platform/store/memory_store.h"
#include "play/play_scene.h"

namespace zb {
namespace {

ads::AdNetworkSettings AdSettingsFor(const Options& options) {
  ads::AdNetworkSettings settings;
  settings.mode = ads::AdNetworkModeFromName(options.ads).value_or(ads::AdNetworkMode::Fill);
  settings.autoClose = options.headless;  // nobody is there to close a headless ad
  // Headless frames go far faster than real time: latencies count the frames' seconds, so
  // an ad loads in the same frame on every machine.
  settings.clock = options.headless ? ads::AdClock::Frames : ads::AdClock::Real;
  return settings;
}

gfx::WindowSettings WindowSettingsFor(const Options& options) {
  gfx::WindowSettings window;
  window.vsync = options.vsync;
  return window;
}

// Without a GPU, opening the window and its renderer is the longest part of start-up, and
// rasterising the boot screen's background the next: the second runs on the baker's worker
// during the first, at the size the window will show it. (A high-DPI window shows it
// larger; that frame then rasterises it itself, as it would anyway.)
std::shared_ptr<gfx::PictureBaker> StartPictures(const Options& options,
                                                 const std::filesystem::path& assets) {
  MarkStartup("host started");
  // First, before any worker starts: it sets the environment (as OpenAudioDevice does, on a
  // worker below: set here, its setenv changes nothing while other threads read it).
  if (!options.headless) {
    gfx::PrepareWindowSystem();
    setenv("ALSOFT_LOGLEVEL", "0", /*overwrite=*/0);
  }
  auto baker = std::make_shared<gfx::PictureBaker>((assets / "sprites").string());
  bool bootFirst = !options.author && !options.headless;
  if (!bootFirst) return baker;
  gfx::WindowSettings window = WindowSettingsFor(options);
  float scale =
      gfx::Letterbox::Fit(static_cast<float>(window.width), static_cast<float>(window.height))
          .scale;
  for (const BootPicture& p : BootScenePictures())
    baker->BakeAhead(p.picture, p.size.x * scale, p.size.y * scale);
  // Then the level's loading cover, shown after the boot screen (or the menu): its first
  // frame then waits for no rasterising.
  for (const CoverPicture& p : PlayCoverPictures())
    baker->BakeAhead(p.picture, p.size.x * scale, p.size.y * scale);
  return baker;
}

}  // namespace

GameHost::GameHost(const Options& options, const std::filesystem::path& assets)
    : options_(options),
      pictures_(StartPictures(options, assets)),
      // The store opens before the first scene: the data manager reads it on creation.
      // A replay starts from an empty store of its own and writes nothing to disk.
      store_(options.memoryStore ? std::make_unique<MemoryStore>() : nullptr),
      templates_(std::in_place, assets),
      links_(/*spawnAllowed=*/!options.headless),
      adNetwork_(AdSettingsFor(options)) {
  // A windowed run opens the store on a worker and the boot screen's effects decode on
  // others while the window opens.
  MarkStartup("templates read");
  // A window's sound device opens on a worker while the window opens.
  // Its one warning line waits for the window: a run that cannot open one ends with that
  // line alone.
  std::future<std::unique_ptr<AudioDevice>> audioOpening;
  std::string noAudio;
  if (options.headless)
    audio_ = MakeSilentAudioDevice();
  else
    audioOpening = std::async(kAheadLaunch, [&noAudio] { return OpenAudioDevice(true, noAudio); });
  std::future<std::unique_ptr<ProgressStore>> storeOpening;
  if (!store_) {
    std::filesystem::path dataDir = ResolveDataDir(options.dataDir);
    if (options.headless)
      store_ = OpenProgressStore(dataDir);
    else
      storeOpening = std::async(kAheadLaunch, [dataDir] { return OpenProgressStore(dataDir); });
  }
  if (!options.author && !options.headless)
    for (const char* clip : BootSceneClips()) clips_.Preload(assets, clip);

  // A window when playing; offscreen when a headless run saves a screenshot.
  gfx::RenderSettings renderSettings;
  renderSettings.assetsDir = assets.string();
  renderSettings.baker = pictures_;
  if (!options.headless) {
    gfx::WindowSettings window = WindowSettingsFor(options);
    std::string failure;
    renderer_ = gfx::Renderer::OpenWindow(window, renderSettings, &failure);
    if (!renderer_) {
      LogError(failure + "; use --headless to run without one");
      ok_ = false;
    }
  } else if (options.screenshot) {
    renderer_ = gfx::Renderer::OpenOffscreen(renderSettings, options.offscreenWidth,
                                             options.offscreenHeight);
    if (!renderer_) ok_ = false;
  } else if ((options.play || options.checkMap) && !options.drawNothing) {
    // A measured play run submits every frame to the null target.
    renderer_ = gfx::Renderer::OpenNull(renderSettings);
  }
  if (storeOpening.valid()) store_ = storeOpening.get();
  MarkStartup("store opened");
  if (audioOpening.valid()) audio_ = audioOpening.get();
  if (!noAudio.empty() && ok_) LogWarning("no audio device: sound is off (" + noAudio + ")");
  if (options.audioOut) RecordTheMix(*options.audioOut);
  MarkStartup("audio opened");
  if (renderer_) renderSystem_.emplace(*renderer_);

  Services services;
  services.assets = assets;
  services.playerLevels = PlayerLevelsFolder(options);
  // The authoring mode saves a player's level, or any level of an installed game whose
  // assets it cannot write, into the player's folder.
  const bool authorsIntoPlayerFolder =
      options.author &&
      (*options.author >= kFirstPlayerLevelId || access((assets / "Maps").c_str(), W_OK) != 0);
  templates_->SetPlayerFolder(services.playerLevels, authorsIntoPlayerFolder);
  services.store = store_.get();
  services.audio = audio_.get();
  services.clips = &clips_;
  services.templates = &*templates_;
  services.links = &links_;
  RunParameters run;
  // --no-ads. A game recorded in a window has no ads either: there the ad network answers on
  // real time, which a replay cannot repeat (headless, it counts the frames' seconds and
  // answers in the same frame every time).
  run.noAds = options.noAds || (options.record && !options.headless);
  // A batch authoring run names its level itself (RunBatchAuthoring).
  if (options.author && !options.taps) run.chosenLevel = *options.author;
  if (options.play) run.chosenLevel = *options.play;
  if (options.audioOffset)
    run.audioOffsetMs = DATAMANAGER::ClampAudioOffsetMs(*options.audioOffset, "--audio-offset");
  run.reducedMotion = options.reducedMotion;
  run.lowFlash = options.lowFlash;
  run.steadyLine = options.steadyLine;
  run.palette = options.palette;
  run.systemPrefersReducedMotion = options.prefersReducedMotion;
  // A song dropped onto the menu is imported by the game itself in a process of its own, into
  // this run's data folder. A run on a store of its own (a replay, the import's own check)
  // keeps no levels, so it imports none.
  if (!options.memoryStore && !options.playerLevels) {
    // What a killed import left in the player's folder goes as the game starts.
    PlayerLevelStore(services.playerLevels.parent_path(), assets).CleanLeftovers();
    std::error_code ec;
    std::filesystem::path self = options.importer
                                     ? std::filesystem::path(*options.importer)
                                     : std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!self.empty())
      run.importCommand = {self.string(),
                           "--assets",
                           assets.string(),
                           "--data-dir",
                           ResolveDataDir(options.dataDir).string(),
                           "--import"};
    // The child runs in this run's folder, but a relative name is made whole all the same.
    if (options.openFile) run.openOnMenu = std::filesystem::absolute(*options.openFile, ec).string();
    // The page's import is its worker module (web/page_import.js), on the page's folder.
    if (!PagePlayerDataDir().empty())
      run.importCommand = {"import-worker", "--assets",  assets.string(), "--data-dir",
                           PagePlayerDataDir(), "--import"};
  }

  world_ = std::make_unique<World>(services);
  world_->SetRun(run);
  seed_ = options.seed
              ? options.seed
              : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  world_->random().Seed(seed_);
  world_->AddSystem(&audioClock_);
  world_->AddSystem(&linkNotice_);
  world_->AddSystem(&physics_);
  if (renderSystem_) world_->AddSystem(&*renderSystem_);
  RegisterGameRooms(*world_);
  MarkStartup("world made");
}

// Headless, the recording stands in for the silent device; in a window beside the real one
// (or the silent one, when there is no output). A file that cannot be made is one line, and
// the game plays on unrecorded.
void GameHost::RecordTheMix(const std::string& wavPath) {
#ifndef __EMSCRIPTEN__
  std::unique_ptr<AudioDevice> heard =
      audio_ && audio_->kind() == AudioDeviceKind::Real ? std::move(audio_) : nullptr;
  std::string whyNot;
  std::unique_ptr<AudioDevice> recording = MakeRecordingAudioDevice(heard, wavPath, whyNot);
  if (recording) {
    audio_ = std::move(recording);
    return;
  }
  if (heard) audio_ = std::move(heard);
  LogError("--audio-out: " + whyNot + "; the sound is not recorded");
#else
  (void)wavPath;
  LogError("--audio-out: the browser's page records no sound");
#endif
}

std::vector<std::filesystem::path> GameHost::KeptFiles() const {
  if (!store_ || store_->File().empty()) return {};
  return {store_->File()};
}

void GameHost::StepFrameOrAd(double dt) {
  // Frame clock: the ad events due by this frame are handled before it (no-ops in a window).
  adNetwork_.AdvanceClock(dt);
  adNetwork_.DeliverDue();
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
