#include "boot/boot_scene.h"

#include "ads/ads_manager.h"
#include "ads/ads_settings.h"
#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "boot/load_open_game.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/text_asset.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/scene_build.h"
#include "platform/sound/audio_source.h"
#include "platform/sprite.h"
#include "platform/ui_layer.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr BootPicture kBackground{"bg_boot", {720, 1280}};
constexpr BootPicture kBarFill{"bar_fill", {480, 48}};
constexpr BootPicture kBarBack{"bar_back", {480, 48}};
constexpr BootPicture kPictures[] = {kBackground, kBarFill, kBarBack};
constexpr float kBarY = -430;
constexpr const char* kClips[] = {"Sounds/Click", "Sounds/BuySong", "Sounds/Play",
                                  "Sounds/Win",   "Sounds/Die",     "Sounds/EndGame"};

}  // namespace

void BuildBootScene(World& world) {
  // Everything wakes together once the scene is wired; the data manager comes first so that
  // the first-run defaults are in the store before any other manager wakes.
  World::AwakeBatch batch(world);

  world.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
  world.CreateObject("GAMEMANAGER")->AddComponent<GAMEMANAGER>();

  GameObject* audioObject = world.CreateObject("AUDIOMANAGER");
  auto* audio = audioObject->AddComponent<AUDIOMANAGER>();
  audioObject->AddComponent<AudioSource>();
  audio->clipClick = LoadAudioClip(world, kClips[0]);
  audio->clipBuySong = LoadAudioClip(world, kClips[1]);
  audio->clipPlay = LoadAudioClip(world, kClips[2]);
  audio->clipWin = LoadAudioClip(world, kClips[3]);
  audio->clipDie = LoadAudioClip(world, kClips[4]);
  audio->clipEndGame = LoadAudioClip(world, kClips[5]);

  auto* ads = world.CreateObject("ADSMANAGER")->AddComponent<ADSMANAGER>();
  LoadAdsSettings(LoadTextAsset(world.services().assets, "ads"), *ads);

  GameObject* musicObject = world.CreateObject("MUSICMANAGER");
  musicObject->AddComponent<MUSICMANAGER>();
  musicObject->AddComponent<AudioSource>();

  world.CreateObject("Main Camera")->AddComponent<Camera>();

  GameObject* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<UiLayer>();

  GameObject* bgObject = world.CreateObject(kBootBackgroundObject, canvas);
  bgObject->SetLocalPosition({0, 0, 10});
  auto* bg = bgObject->AddComponent<Sprite>();
  bg->SetPicture(kBackground.picture);
  bg->size = kBackground.size;

  // The fill carries the bar; its back is a child drawn behind it, so hiding the bar's
  // object hides the whole bar.
  GameObject* barObject = world.CreateObject(kBootLoadBarObject, canvas);
  barObject->SetLocalPosition({0, kBarY, 0});
  auto* bar = barObject->AddComponent<ClippedSprite>();
  bar->SetPicture(kBarFill.picture);
  bar->size = kBarFill.size;
  bar->SetClip({0, 1});
  GameObject* barBackObject = world.CreateObject("LoadBarBack", barObject);
  barBackObject->SetLocalPosition({0, 0, 1});
  auto* barBack = barBackObject->AddComponent<Sprite>();
  barBack->SetPicture(kBarBack.picture);
  barBack->size = kBarBack.size;

  // The game's name above the bar, for the seconds the boot screen shows.
  AddText(MakeObject(world, "Title", canvas, {0, 140, -1}), "zigbeat", 110, {0.25f, 0.92f, 1, 1});
  AddText(MakeObject(world, "Tagline", canvas, {0, 40, -1}), "tap at every corner", 34,
          {0.72f, 0.74f, 0.9f, 1});

  auto* loader = world.CreateObject(kBootLoaderObject)->AddComponent<LoadOpenGame>();
  loader->DataLevelTA = LoadTextAsset(world.services().assets, "levels");
  if (!world.services().playerLevels.empty())
    loader->PlayerLevelTA = LoadTextAsset(world.services().playerLevels, "levels");
  loader->BGLoad = bg;
  loader->loadBar = bar;

  // Every picture is rasterised on the renderer's worker while the rest of start-up runs.
  world.WarmUp();
}

std::span<const BootPicture> BootScenePictures() {
  return kPictures;
}

std::span<const char* const> BootSceneClips() {
  return kClips;
}

}  // namespace zb
