// The calibration page's scene: background, title, the ring with its count, the row of
// beats, the tap scale, the result and the buttons. Screen space, design units (720 x 1280,
// origin at the centre, y up).
#include <string>

#include "data/scene_names.h"
#include "menu/calibration.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/scene_build.h"
#include "platform/templates.h"
#include "platform/ui.h"
#include "platform/ui_layer.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr Vec2 kScreen{720, 1280};
// These heights are measured from the page's centre. Objects made under the ring or the scale are
// placed relative to their parent instead: the count's label at -70 under a ring at 250 ends up at
// 180 on the page.
constexpr float kRingY = 250;
constexpr float kDotsY = 20;
constexpr float kScaleY = -130;
constexpr float kButtonsY = -420;

// The page object comes first because each button names it as the target of its press, and the
// Calibration on it gets its references one by one as the parts are made. The method names passed
// to AddButton must match those the Calibration constructor registers.
void BuildCalibrationScene(World& world) {
  World::AwakeBatch batch(world);
  world.CreateObject("Main Camera")->AddComponent<Camera>();

  GameObject* bg = world.CreateObject("Background");
  bg->AddComponent<UiLayer>()->background = true;
  AddSprite(MakeObject(world, "BgCalibration", bg, {0, 0, 0}), "bg_boot", kScreen);

  GameObject* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<UiLayer>();
  GameObject* page = MakeObject(world, "Calibration", canvas, {0, 0, 0});
  auto* c = page->AddComponent<Calibration>();
  c->clickSource = page->AddComponent<AudioSource>();

  // With its centre at y -30 and a height of 960 the panel reaches from 450 down to -510, so the
  // title, the stored offset and the hint stand outside it. Its z of 5 puts it behind the parts at
  // -1.
  AddSprite(MakeObject(world, "Panel", page, {0, -30, 5}), "panel", {660, 960});

  GameObject* back = MakeObject(world, "ButtonBack", page, {-290, 570, -1});
  AddSprite(back, "button_back", {100, 100});
  AddButton(back, {110, 110}, page, "ButtonBack");
  AddText(MakeObject(world, "Title", page, {40, 570, -1}), "AUDIO OFFSET", 54, {0.8f, 1, 1, 1});
  c->txtStored =
      AddText(MakeObject(world, "Stored", page, {0, 495, -1}), "", 28, {0.75f, 0.72f, 1, 1});

  GameObject* ring = MakeObject(world, "Ring", page, {0, kRingY, -1});
  c->sprRing = AddSprite(ring, "calib_ring", {300, 300});
  // The 120 is written out here, not taken from kBpm, so a change of tempo has to be made in both
  // places.
  c->txtCount = AddText(MakeObject(world, "Count", ring, {0, 0, -1}), "120", 84, {0.9f, 1, 1, 1});
  c->txtCountLabel = AddText(MakeObject(world, "CountLabel", ring, {0, -70, -1}), "BPM", 26,
                             {0.6f, 0.85f, 1, 0.8f});

  for (int i = 0; i < Calibration::kBeats; ++i) {
    // 7.5 is half of kBeats - 1, which centres the row: dot 0 sits at -277.5 and dot 15 at 277.5.
    // Another number of beats needs another middle. At 37 apart, dots 34 wide leave gaps of 3.
    GameObject* dot = MakeObject(world, "Beat" + std::to_string(i), page,
                                 {(static_cast<float>(i) - 7.5f) * 37, kDotsY, -1});
    c->beatDots.push_back(AddSprite(dot, "calib_beat", {34, 34}));
  }

  GameObject* scale = MakeObject(world, "Scale", page, {0, kScaleY, -1});
  AddSprite(scale, "calib_scale", {600, 120});
  AddText(MakeObject(world, "Early", scale, {-230, -80, 0}), "EARLY", 24, {0.35f, 0.95f, 1, 0.85f});
  AddText(MakeObject(world, "OnBeat", scale, {0, -80, 0}), "ON THE CLICK", 24,
          {0.85f, 0.85f, 1, 0.85f});
  AddText(MakeObject(world, "Late", scale, {230, -80, 0}), "LATE", 24, {1, 0.45f, 0.85f, 0.85f});
  // One mark for each beat is enough, since a beat counts one tap at most. All start at the
  // scale's centre, and the half-beat window of 250 ms equals kScaleMs, so a counted tap always
  // has a place on the scale.
  for (int i = 0; i < Calibration::kBeats; ++i) {
    GameObject* mark = MakeObject(world, "Tap" + std::to_string(i), scale, {0, 0, -1});
    AddSprite(mark, "calib_mark", {16, 52}, {0.45f, 1, 0.95f, 0.8f});
    c->tapMarks.push_back(mark);
  }
  // At z -2 the mean's larger mark lies in front of the tap marks at -1.
  GameObject* mean = MakeObject(world, "Mean", scale, {0, 0, -2});
  AddSprite(mean, "calib_mark", {26, 86}, {1, 0.85f, 0.35f, 1});
  c->meanMark = mean;
  // 270 design units from the centre to 250 ms: the scale picture's outer ticks.
  c->scaleHalfWidth = 270;

  c->txtStatus =
      AddText(MakeObject(world, "Status", page, {0, -262, -1}), "", 24, {0.85f, 0.9f, 1, 1});
  c->txtResult =
      AddText(MakeObject(world, "Result", page, {0, -320, -1}), "", 30, {0.4f, 1, 0.95f, 1});

  // The two buttons are 260 wide and centred at -150 and 150, which leaves 40 between them.
  GameObject* start = MakeObject(world, "ButtonStart", page, {-150, kButtonsY, -1});
  AddSprite(start, "calib_button", {260, 84});
  AddButton(start, {260, 84}, page, "ButtonStart");
  c->txtStart = AddText(MakeObject(world, "Label", start, {0, 0, -1}), "START", 34, {1, 1, 1, 1});
  c->objStart = start;

  GameObject* save = MakeObject(world, "ButtonSave", page, {150, kButtonsY, -1});
  AddSprite(save, "button_claim", {260, 84});
  AddButton(save, {260, 84}, page, "ButtonSave");
  c->txtSave =
      AddText(MakeObject(world, "Label", save, {0, 0, -1}), "SAVE", 30, {0.05f, 0.1f, 0.2f, 1});
  c->objSave = save;

  AddText(MakeObject(world, "Hint", page, {0, -580, -1}), "Tap with Space, a click or a touch", 24,
          {0.6f, 0.6f, 0.95f, 0.9f});
}

}  // namespace

// CalibrationLink is registered here although this scene has none: the settings panel carries it.
// The builder is only handed over at this point.
void RegisterCalibration(World& world) {
  ComponentRegistry::Global().Register<Calibration>();
  ComponentRegistry::Global().Register<CalibrationLink>();
  world.RegisterScene(kCalibrationScene, BuildCalibrationScene);
}

}  // namespace zb
