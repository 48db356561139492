#include "boot/boot_scene.h"

#include "ads/ads_manager.h"
#include "ads/ads_settings.h"
#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "boot/load_open_game.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/text_asset.h"
#include "platform/game_object.h"
#include "platform/sound/audio_source.h"
#include "platform/sprites.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr Vec2 kScreenSize{720, 1280};
constexpr Vec2 kBarSize{480, 48};
constexpr float kBarY = -430;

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
  audio->clipClick = LoadAudioClip(world, "Sounds/Click");
  audio->clipBuySong = LoadAudioClip(world, "Sounds/BuySong");
  audio->clipPlay = LoadAudioClip(world, "Sounds/Play");
  audio->clipWin = LoadAudioClip(world, "Sounds/Win");
  audio->clipDie = LoadAudioClip(world, "Sounds/Die");
  audio->clipEndGame = LoadAudioClip(world, "Sounds/EndGame");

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
  bg->SetPicture("bg_boot");
  bg->size = kScreenSize;

  // The fill carries the bar; its back is a child drawn behind it, so hiding the bar's
  // object hides the whole bar.
  GameObject* barObject = world.CreateObject(kBootLoadBarObject, canvas);
  barObject->SetLocalPosition({0, kBarY, 0});
  auto* bar = barObject->AddComponent<ClippedSprite>();
  bar->SetPicture("bar_fill");
  bar->size = kBarSize;
  bar->SetClip({0, 1});
  GameObject* barBackObject = world.CreateObject("LoadBarBack", barObject);
  barBackObject->SetLocalPosition({0, 0, 1});
  auto* barBack = barBackObject->AddComponent<Sprite>();
  barBack->SetPicture("bar_back");
  barBack->size = kBarSize;

  auto* loader = world.CreateObject(kBootLoaderObject)->AddComponent<LoadOpenGame>();
  loader->DataLevelTA = LoadTextAsset(world.services().assets, "levels");
  loader->BGLoad = bg;
  loader->loadBar = bar;
}

}  // namespace zb
