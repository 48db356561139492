#include "track/track_room.h"

#include <string>

#include "data/scene_names.h"
#include "data/text_asset.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/platform_room.h"
#include "platform/sound/audio_source.h"
#include "platform/sprite.h"
#include "platform/templates.h"
#include "platform/text_mesh.h"
#include "platform/ui_layer.h"
#include "platform/world.h"
#include "track/authoring_hud.h"
#include "track/map_manager.h"
#include "track/play_create.h"

namespace zb {
namespace {

// The piece templates live in assets/templates/ (their geometry is explained in
// assets/templates/README.md). In short, in world units, the node's pivot being the tap:
//   corners: both markers at the pivot, so straights run from tap position to tap
//            position, and a 160 x 160 "line" pad on the node closes the outside of the
//            turn; near a node the ball is always inside two pieces at least;
//   jumps:   no collider on the node; the straight leading in ends 80 after the pivot and
//            the next starts 160 after it: an 80-unit gap that every jump made within 45
//            units of the node clears at 400 to 800 units per second, and that a ball
//            that does not jump falls into;
//   narrow caps: both markers at the cap's pivot, so a narrow section spans exactly the
//            stretch a straight would.
constexpr const char* kPieceTemplates[] = {"LineOut",      "LineCenter",     "LineConnerL",
                                           "LineConnerR",  "LineJump",       "LineSmallStart",
                                           "LineSmallOut", "LineSmallCenter"};

GameObject* HudLine(World& world, GameObject* hud, const char* name, float y, float size) {
  GameObject* o = world.CreateObject(name, hud);
  o->SetLocalPosition({-340, y, 0});
  auto* text = o->AddComponent<TextMesh>();
  text->fontSize = size;
  text->align = static_cast<int>(TextAlign::Left);
  text->color = {1, 1, 1, 0.9f};
  return o;
}

void BuildAuthoringScene(World& world) {
  GameObject* builderObject = world.CreateObject("PlayCreate");
  builderObject->SetPosition({0, 0, 0});  // where the ball starts in play
  builderObject->AddComponent<AudioSource>();
  auto* builder = builderObject->AddComponent<PlayCreate>();

  GameObject* camera = world.CreateObject("Camera");
  camera->SetPosition({0, 0, -10});
  camera->AddComponent<Camera>()->zoom =
      1.5f;  // a wider view than play: the designer sees where the track goes

  // A dark backdrop behind the track, as in play.
  GameObject* backdrop = world.CreateObject("Backdrop");
  backdrop->AddComponent<UiLayer>()->background = true;
  auto* backdropSprite = backdrop->AddComponent<Sprite>();
  backdropSprite->SetPicture("1");
  backdropSprite->size = {720, 1280};

  GameObject* map = world.CreateObject("MAP");
  map->AddComponent<MapManager>();
  GameObject* conner = world.CreateObject("Conner", map);
  GameObject* line = world.CreateObject("Line", map);

  // The level named on the command line; level 1 when none was named.
  builder->id = world.run().chosenLevel > 0 ? world.run().chosenLevel : 1;
  builder->TA = LoadTextAsset(world.services().assets, "levels");
  if (!world.services().playerLevels.empty())
    builder->playerTA = LoadTextAsset(world.services().playerLevels, "levels");
  builder->cam = camera;
  builder->MAP = map;
  builder->Conner = conner;
  builder->Line = line;
  TemplateLibrary* library = world.services().templates;
  if (!library) LogWarning("authoring scene: no template library, no pieces can be laid");
  TemplateRef* slots[] = {&builder->LineOut,      &builder->LineCenter,
                          &builder->LineConnerL,  &builder->LineConnerR,
                          &builder->LineJump,     &builder->LineSmallStart,
                          &builder->LineSmallOut, &builder->LineSmallCenter};
  for (size_t i = 0; i < std::size(slots); ++i)
    if (library) *slots[i] = library->Load(std::string("templates/") + kPieceTemplates[i]);

  GameObject* hud = world.CreateObject("HUD");
  hud->AddComponent<UiLayer>();
  auto* lines = hud->AddComponent<AuthoringHud>();
  lines->builder = builder;
  lines->txtTaps = HudLine(world, hud, "Taps", 600, 36)->GetComponent<TextMesh>();
  lines->txtNext = HudLine(world, hud, "Next", 556, 36)->GetComponent<TextMesh>();
  lines->txtSong = HudLine(world, hud, "Song", 512, 36)->GetComponent<TextMesh>();
  lines->txtNotice = HudLine(world, hud, "Notice", 468, 28)->GetComponent<TextMesh>();
  lines->txtWarning = HudLine(world, hud, "Warning", 432, 20)->GetComponent<TextMesh>();
  lines->txtWarning->color = {1, 0.75f, 0.3f, 1};
}

}  // namespace

void RegisterTrackRoom(World& world) {
  RegisterPlatformComponents();
  ComponentRegistry::Global().Register<MapManager>();
  world.RegisterScene(kAuthoringScene, BuildAuthoringScene);
}

void ResetTrackRoomStatics() {}

}  // namespace zb
