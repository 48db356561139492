#include "play/play_scene.h"

#include <cmath>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

#include "data/comfort.h"
#include "platform/collider.h"
#include "platform/fade_follow.h"
#include "platform/game_object.h"
#include "platform/scene_build.h"
#include "platform/templates.h"
#include "platform/ui.h"
#include "platform/ui_layer.h"
#include "platform/world.h"
#include "play/bg_convert.h"
#include "play/calm_reveal.h"
#include "play/camera_follow.h"
#include "play/dot_fly.h"
#include "play/gameplay_manager.h"
#include "play/hit_error_bar.h"
#include "play/pause_panel.h"
#include "play/practice_strip.h"
#include "play/play_state.h"
#include "play/player_controller.h"
#include "play/results_panel.h"
#include "play/start_prompt.h"
#include "play/status_tap.h"

namespace zb {
namespace {

constexpr Vec2 kScreen{720, 1280};
// The end screen: the design's panel, scaled, above the results panel.
constexpr float kEndPanelScale = 0.68f;
constexpr float kEndPanelY = 322;
constexpr float kResultsPanelY = -318;
constexpr Vec2 kResultsPanel{680, 600};
constexpr Vec2 kHowToPlayCard{560, 560};
constexpr Vec2 kLoadBar{480, 40};
// What the loading cover shows from the scene's first frame: made ahead by the host.
constexpr CoverPicture kCoverPictures[] = {{"bg_fade", kScreen},
                                           {"how_to_play", kHowToPlayCard},
                                           {"bar_fill", kLoadBar},
                                           {"bar_back", kLoadBar}};
// World units per design unit: the player sees about 830 x 1470 units of track.
constexpr float kZoom = 1.15f;
// The ball's trigger: the size the track geometry is laid for (assets/templates/README.md).
constexpr float kBallTrigger = 30;
constexpr float kBallDepth = -3;

// The progress bar's column on the camera, in design units (right edge of the screen).
constexpr Vec2 kBarAt{316, 250};
constexpr float kBarLength = 300;  // the marker climbs this far over a game
constexpr float kBarWidth = 18;

// The verdict and, under it, the hit-error bar sit above the progress bar's stars (the
// highest at y 400), so a long verdict at the height of its pop covers none of them. The
// bar: its centre height, the span of its zones (the picture adds 20 units of rim at either
// end) and its pool of marks.
constexpr float kVerdictY = 470;
constexpr float kVerdictSize = 48;
constexpr float kHitErrorY = 395;
constexpr Vec2 kHitErrorSize{360, 40};
// The pause button: its centre, its picture's side and its hit area's side (design units;
// 120 units are 60 CSS px on a 360 px-wide phone).
constexpr Vec2 kPauseButtonAt{-285, 565};
constexpr float kPauseButtonPicture = 96;
constexpr float kPauseButtonHit = 140;
constexpr int kHitErrorMarks = 12;

struct BurstLook {
  int count;
  Vec2 speed, life, size;
  Color start, end;
};

// PERFECT: the brightest and largest; the others softer; the star burst gold.
constexpr BurstLook kPerfectLook{34,       {160, 420},       {0.35f, 0.7f},
                                 {16, 34}, {0.85f, 1, 1, 1}, {0.2f, 0.9f, 1, 0}};
constexpr BurstLook kDefaultLook{
    16, {90, 230}, {0.3f, 0.55f}, {8, 18}, {0.75f, 0.55f, 1, 0.8f}, {0.45f, 0.2f, 1, 0}};
constexpr BurstLook kStarLook{44,       {140, 460},          {0.5f, 0.9f},
                              {14, 30}, {1, 0.86f, 0.3f, 1}, {1, 0.55f, 0.1f, 0}};
constexpr BurstLook kWinLook{90,       {200, 700},          {0.8f, 1.6f},
                             {14, 40}, {0.5f, 1, 0.75f, 1}, {0.2f, 0.6f, 1, 0}};
constexpr BurstLook kDieLook{70,       {120, 520},          {0.6f, 1.2f},
                             {12, 34}, {1, 0.3f, 0.55f, 1}, {0.6f, 0.1f, 1, 0}};
constexpr BurstLook kNextBgLook{
    40, {500, 900}, {0.4f, 0.8f}, {10, 24}, {0.6f, 0.7f, 1, 0.6f}, {1, 0.4f, 1, 0}};

// With low flash a burst is fainter and sparser: a third of the alpha, half the sparks.
BurstLook Calmer(BurstLook look) {
  look.count = std::max(1, look.count / 2);
  look.start.a /= 3;
  look.end.a /= 3;
  return look;
}

ParticleEffect* MakeBurst(World& world, const char* name, BurstLook look) {
  if (Comfort::LowFlash(world)) look = Calmer(look);
  GameObject* o = world.CreateObject(name);
  o->SetPosition({0, 0, kBallDepth - 1});
  auto* p = o->AddComponent<ParticleEffect>();
  p->burstCount = look.count;
  p->speed = look.speed;
  p->life = look.life;
  p->sizeRange = look.size;
  p->startColor = look.start;
  p->endColor = look.end;
  p->drag = 3;
  return p;
}

GameObject* FullScreen(World& world, const char* name, GameObject* parent, float z,
                       const char* picture, Color color) {
  GameObject* o = MakeObject(world, name, parent, {0, 0, z});
  AddSprite(o, picture, kScreen, color);
  return o;
}

// A part of an overlay that fades with it.
void FadeWith(GameObject* o, Sprite* source) {
  o->AddComponent<FadeFollow>()->source = source;
}

// The backdrop behind the world: two full-screen layers the background change crossfades.
BgConvert* BuildBackground(World& world) {
  GameObject* bg = world.CreateObject("Background");
  bg->AddComponent<UiLayer>()->background = true;
  GameObject* bgBack = FullScreen(world, "BgBack", bg, 1, "1", {1, 1, 1, 1});
  GameObject* bgFront = FullScreen(world, "BgFront", bg, 0, "1", {1, 1, 1, 1});
  auto* convert = bgFront->AddComponent<BgConvert>();
  convert->sprBack = bgBack->GetComponent<Sprite>();
  return convert;
}

struct BallParts {
  GameObject* ball;
  GameObject* folderPlayer;
  PlayerController* player;
};

BallParts BuildBall(World& world) {
  GameObject* ball = world.CreateObject(kPlayBallObject);
  ball->SetPosition({0, 0, kBallDepth});
  auto* trigger = ball->AddComponent<BoxCollider>();
  trigger->size = {kBallTrigger, kBallTrigger};
  trigger->moving = true;
  GameObject* plainBall = MakeObject(world, "PlainBall", ball, {0, 0, 0});
  Sprite* plainSprite =
      AddSprite(plainBall, "ball", {64, 64}, LookOf(Comfort::PaletteFor(world)).ball);
  GameObject* folderPlayer = MakeObject(world, "FolderPlayer", ball, {0, 0, 0});
  auto* player = ball->AddComponent<PlayerController>();
  player->picture.sprBall = plainSprite;
  return {ball, folderPlayer, player};
}

// The progress bar, its marker and the three stars, carried by the camera. Design units
// times the zoom, nearer than the track.
void BuildProgressHud(World& world, GameObject* cameraObject, PlayerController* player) {
  GameObject* hud =
      MakeObject(world, "HudOnCamera", cameraObject, {kBarAt.x * kZoom, kBarAt.y * kZoom, 4});
  hud->SetLocalScale({kZoom, kZoom, 1});
  GameObject* barBack = MakeObject(world, "TimeLineBack", hud, {0, 0, 1});
  AddSprite(barBack, "play_bar_back", {kBarWidth + 10, kBarLength + 10});
  GameObject* barFill = MakeObject(world, "TimeLineOn", hud, {0, 0, 0.5f});
  auto* timeLine = barFill->AddComponent<ClippedSprite>();
  timeLine->SetPicture("play_bar_fill");
  timeLine->size = {kBarWidth, kBarLength};
  timeLine->SetClip({1, 0});
  GameObject* marker = MakeObject(world, "DotMove", hud, {0, -kBarLength / 2, 0});
  AddSprite(marker, "dot", {44, 44}, {0.7f, 1, 1, 1});
  Sprite* stars[3];
  for (int i = 0; i < 3; ++i) {
    const float y = -kBarLength / 2 + kBarLength * static_cast<float>(i + 1) / 3.0f;
    GameObject* star = MakeObject(world, "Star" + std::to_string(i + 1), hud, {-40, y, 0});
    stars[i] = AddSprite(star, "hud_star_on", {40, 40}, {0.35f, 0.4f, 0.6f, 0.55f});
  }
  BallEffects& effects = player->effects;
  effects.DotMove = marker;
  effects.TimeLineOn = timeLine;
  effects.sprStarOne = stars[0];
  effects.sprStarTwo = stars[1];
  effects.sprStarThree = stars[2];
}

CameraFollow* BuildCamera(World& world, const BallParts& ball) {
  GameObject* cameraObject = world.CreateObject(kPlayCameraObject);
  cameraObject->SetPosition({0, 0, -10});
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->zoom = kZoom;
  camera->background = {0.02f, 0.01f, 0.06f, 1};
  auto* follow = cameraObject->AddComponent<CameraFollow>();
  follow->Character = ball.ball;
  BuildProgressHud(world, cameraObject, ball.player);
  return follow;
}

// Bursts and flying dots come from fixed pools: a tap creates nothing.
void BuildEffectPools(World& world, BallEffects& effects) {
  for (int i = 0; i < kBurstPoolSize; ++i) {
    effects.listEffTapPer.push_back(
        MakeBurst(world, ("EffTapPer" + std::to_string(i)).c_str(), kPerfectLook));
    effects.listEffTapDefault.push_back(
        MakeBurst(world, ("EffTapDefault" + std::to_string(i)).c_str(), kDefaultLook));
  }
  effects.TapStar = MakeBurst(world, "TapStar", kStarLook);
  effects.EffParWin = MakeBurst(world, "EffParWin", kWinLook);
  effects.EffParDie = MakeBurst(world, "EffParDie", kDieLook);
  effects.EffNextBG = MakeBurst(world, "EffNextBG", kNextBgLook);
  GameObject* dots = world.CreateObject("DotFlyPool");
  for (int i = 0; i < kDotPoolSize; ++i) {
    GameObject* dot = MakeObject(world, "DotFly" + std::to_string(i), dots, {0, 0, kBallDepth});
    AddSprite(dot, "dot_fly", {28, 28}, {0.8f, 1, 1, 1});
    GameObject* trailObject = MakeObject(world, "Trail", dot, {0, 0, 0.1f});
    auto* trail = trailObject->AddComponent<Trail>();
    trail->startWidth = 40;
    trail->time = 0.25f;
    trail->color = {0.35f, 0.9f, 1, 0.7f};
    dot->AddComponent<DotFly>();
    dot->SetActive(false);
    effects.listDotFly.push_back(dot);
  }
}

// The verdict pops in the upper third, above the ball, where the eye follows the track.
// The words stand on a plate of the verdict's colour, which pops with them.
StatusTap* BuildVerdict(World& world, GameObject* canvas) {
  GameObject* status = MakeObject(world, "StatusTap", canvas, {0, kVerdictY, 0});
  AddText(status, "", kVerdictSize, {0.75f, 1, 1, 1});
  GameObject* plate = MakeObject(world, "Plate", status, {0, 0, 0.5f});
  auto* tap = status->AddComponent<StatusTap>();
  tap->sprPlate = AddSprite(plate, "verdict_plate", {kVerdictSize * 8, kVerdictSize * 1.4f});
  return tap;
}

// Under the verdict: the hit-error bar, early taps marked left of its centre, late right.
HitErrorBar* BuildHitErrorBar(World& world, GameObject* canvas) {
  GameObject* hitError = MakeObject(world, "HitErrorBar", canvas, {0, kHitErrorY, 0});
  AddSprite(hitError, "hit_error_bar", {kHitErrorSize.x + 40, kHitErrorSize.y});
  auto* hitErrorBar = hitError->AddComponent<HitErrorBar>();
  hitErrorBar->halfWidth = kHitErrorSize.x / 2;
  // The zones over the bar's frame, the nearer the corner the taller (and the nearer):
  // PERFECT a third of the bar, GREAT two thirds, GOOD all of it.
  const char* zoneNames[] = {"ZonePerfect", "ZoneGreat", "ZoneGood"};
  for (int i = 0; i < 3; ++i) {
    const float k = static_cast<float>(i);
    GameObject* zone = MakeObject(world, zoneNames[i], hitError, {0, 0, -0.3f + 0.1f * k});
    hitErrorBar->zones[static_cast<size_t>(i)] =
        AddSprite(zone, "hit_error_zone", {kHitErrorSize.x * (k + 1) / 3, 14 - 4 * k});
  }
  AddSprite(MakeObject(world, "Corner", hitError, {0, 0, -0.5f}), "hit_error_corner", {12, 36});
  for (int i = 0; i < kHitErrorMarks; ++i) {
    GameObject* mark = MakeObject(world, "Mark" + std::to_string(i), hitError, {0, 0, -1});
    hitErrorBar->marks.push_back(AddSprite(mark, "hit_error_mark", {18, 52}));
  }
  constexpr Color kHitErrorWords{0.7f, 0.7f, 1, 0.6f};
  AddText(MakeObject(world, "Early", hitError, {-kHitErrorSize.x / 2, -42, -1}), "EARLY", 24,
          kHitErrorWords);
  AddText(MakeObject(world, "Late", hitError, {kHitErrorSize.x / 2, -42, -1}), "LATE", 24,
          kHitErrorWords);
  return hitErrorBar;
}

// "TAP TO START", under the ball, shown once taps count.
StartPrompt* BuildStartPrompt(World& world, GameObject* canvas, GAMEPLAYMANAGER* gm) {
  GameObject* startPrompt = MakeObject(world, "StartPrompt", canvas, {0, -260, -5});
  GameObject* startWords = MakeObject(world, "Words", startPrompt, {0, 0, 0});
  TextMesh* words = AddText(startWords, "TAP TO START", 60, {0.85f, 1, 1, 1});
  auto* prompt = startPrompt->AddComponent<StartPrompt>();
  prompt->text = words;
  startWords->SetActive(false);
  gm->objTapToStart = startWords;
  return prompt;
}

// The pause button in the top left corner, clear of the verdict and of the progress bar on
// the right: the ball takes a press on it as a pause (PlayerController::OnPauseButton). Its
// hit area is larger than its picture, for a thumb; the pause overlay and the end screen
// cover it.
void BuildPauseButton(World& world, GameObject* canvas, PlayerController* player) {
  GameObject* o =
      MakeObject(world, "ButtonPause", canvas, {kPauseButtonAt.x, kPauseButtonAt.y, -8});
  AddSprite(o, "button_pause", {kPauseButtonPicture, kPauseButtonPicture});
  player->btnPause = AddButton(o, {kPauseButtonHit, kPauseButtonHit}, nullptr, "");
}

// The pause overlay: a veil, the word, and Resume, Restart and Home; then the count-in.
PausePanel* BuildPauseOverlay(World& world, GameObject* canvas) {
  GameObject* pauseRoot = MakeObject(world, "Pause", canvas, {0, 0, -25});
  auto* pausePanel = pauseRoot->AddComponent<PausePanel>();
  GameObject* pause = MakeObject(world, "PauseOverlay", pauseRoot, {0, 0, 0});
  AddSprite(pause, "bg_fade", kScreen, {1, 1, 1, 0.8f});
  AddButton(pause, kScreen, nullptr, "");  // blocks presses to what lies below
  AddText(MakeObject(world, "PauseTitle", pause, {0, 260, -1}), "PAUSED", 84, {0.85f, 1, 1, 1});
  struct PauseButton {
    const char* name;
    const char* picture;
    const char* handler;
    const char* words;
    float x;
  };
  for (const PauseButton& b :
       {PauseButton{"ButtonPauseHome", "button_home", "ButtonPauseHome", "HOME", -200},
        PauseButton{"ButtonResume", "button_resume", "ButtonResume", "RESUME", 0},
        PauseButton{"ButtonRestart", "button_replay", "ButtonRestart", "RESTART", 200}}) {
    GameObject* o = MakeObject(world, b.name, pause, {b.x, 0, -1});
    AddSprite(o, b.picture, {150, 150});
    AddButton(o, {150, 150}, pauseRoot, b.handler);
    AddText(MakeObject(world, "Words", o, {0, -110, 0}), b.words, 30, {0.8f, 0.85f, 1, 1});
  }
  // PRACTICE: this level again as a practice, from the section the ball was in.
  GameObject* practice = MakeObject(world, "ButtonPractice", pause, {0, -170, -1});
  AddSprite(practice, "bar_back", {260, 64});
  AddButton(practice, {260, 92}, pauseRoot, "ButtonPractice");  // a thumb's height
  AddText(MakeObject(world, "Words", practice, {0, 0, -1}), "PRACTICE", 32, {0.8f, 0.85f, 1, 1});
  SayOnTouch(AddText(MakeObject(world, "PauseKeys", pause, {0, -260, -1}),
                     Comfort::PauseKeysText(), 28, {0.7f, 0.7f, 1, 0.8f}),
             "Tap RESUME to play on");
  pause->SetActive(false);
  pausePanel->objPause = pause;
  GameObject* countIn = MakeObject(world, "CountIn", pauseRoot, {0, 120, -1});
  pausePanel->txtCountIn = AddText(countIn, "", 200, {0.85f, 1, 1, 1});
  countIn->SetActive(false);
  return pausePanel;
}

// Under the end screen's panel: the accuracy, the shares, the timing, the histogram of the
// tap errors, the timeline of the run and the calibration hint.
ResultsPanel* BuildResultsPanel(World& world, GameObject* end, GameObject* manager) {
  GameObject* root = MakeObject(world, "Results", end, {0, kResultsPanelY, -1});
  AddSprite(root, "results_panel", kResultsPanel);
  auto* results = root->AddComponent<ResultsPanel>();
  constexpr Color kWords{0.8f, 0.9f, 1, 1};
  results->txtNewBest =
      AddText(MakeObject(world, "NewBest", root, {0, 318, -2}), "", 46, {1, 0.85f, 0.35f, 1});
  results->txtAccuracy =
      AddText(MakeObject(world, "Accuracy", root, {0, 238, -1}), "", 46, {0.4f, 1, 0.95f, 1});
  results->txtShares = AddText(MakeObject(world, "Shares", root, {0, 186, -1}), "", 24, kWords);
  results->txtTiming = AddText(MakeObject(world, "Timing", root, {0, 148, -1}), "", 24, kWords);

  // The histogram: kBins bars on one baseline, coloured by the zone they stand in.
  GameObject* histogram = MakeObject(world, "Histogram", root, {0, -10, -1});
  constexpr float kBinPitch = 46;
  for (int i = 0; i < RunAccuracy::kBins; ++i) {
    const float x = (static_cast<float>(i) - (RunAccuracy::kBins - 1) / 2.0f) * kBinPitch;
    const float middle = (static_cast<float>(i) + 0.5f) * RunAccuracy::kBinWidth - Judge::kGood;
    GameObject* bin = MakeObject(world, "Bin" + std::to_string(i), histogram, {x, 0, 0});
    results->bins.push_back(
        AddSprite(bin, "results_bar", {kBinPitch - 8, 6}, ResultsPanel::VerdictColor(
                                                              Judge::Of(std::fabs(middle)))));
  }
  AddSprite(MakeObject(world, "Baseline", histogram, {0, -2, -0.5f}), "results_bar",
            {RunAccuracy::kBins * kBinPitch, 4}, {0.5f, 0.55f, 0.9f, 0.6f});
  AddText(MakeObject(world, "Early", histogram, {-RunAccuracy::kBins * kBinPitch / 2 + 40, -28, 0}),
          "EARLY", 24, {0.7f, 0.75f, 1, 1});
  AddText(MakeObject(world, "Late", histogram, {RunAccuracy::kBins * kBinPitch / 2 - 40, -28, 0}),
          "LATE", 24, {0.7f, 0.75f, 1, 1});

  // The timeline: the run along the track, start left, end right.
  GameObject* timeline = MakeObject(world, "Timeline", root, {0, -110, -1});
  AddSprite(timeline, "results_bar", {results->timelineWidth + 8, 12}, {0.3f, 0.3f, 0.6f, 0.8f});
  results->timeline = timeline;
  GameObject* fall = MakeObject(world, "Fell", timeline, {0, 20, -2});
  results->fallMark = AddSprite(fall, "results_fall", {24, 48});
  fall->SetActive(false);
  AddText(MakeObject(world, "Start", root, {-results->timelineWidth / 2 + 40, -150, -1}), "START",
          24, {0.6f, 0.65f, 0.9f, 1});
  AddText(MakeObject(world, "End", root, {results->timelineWidth / 2 - 26, -150, -1}), "END", 24,
          {0.6f, 0.65f, 0.9f, 1});

  // The calibration hint, shown when the taps ran off two games in a row.
  results->txtHint =
      AddText(MakeObject(world, "Hint", root, {0, -196, -1}), "", 24, {1, 0.8f, 0.5f, 1});
  GameObject* calibrate = MakeObject(world, "ButtonCalibrate", root, {0, -246, -1});
  AddSprite(calibrate, "results_button", {240, 70});
  AddText(MakeObject(world, "Words", calibrate, {0, 0, -1}), "CALIBRATE", 28, {0.85f, 1, 1, 1});
  AddButton(calibrate, {240, 92}, root, "ButtonCalibrate");  // a thumb's height
  results->objCalibrate = calibrate;
  results->txtHint->gameObject().SetActive(false);
  results->txtNewBest->gameObject().SetActive(false);
  calibrate->SetActive(false);
  (void)manager;
  return results;
}

// The end screen, hidden until the game is over; its buttons call the manager.
void BuildEndScreen(World& world, GameObject* canvas, GameObject* manager, GAMEPLAYMANAGER* gm) {
  GameObject* end = MakeObject(world, "EndGame", canvas, {0, 0, -20});
  AddSprite(end, "bg_fade", kScreen, {1, 1, 1, 0.55f});
  AddButton(end, kScreen, nullptr, "");  // blocks presses to what lies below
  // The design's panel stands above, a little smaller, and the results panel below it.
  GameObject* panel = MakeObject(world, "Panel", end, {0, kEndPanelY, -1});
  panel->SetLocalScale({kEndPanelScale, kEndPanelScale, 1});
  AddSprite(panel, "endgame_panel", {640, 900});
  GameObject* song = MakeObject(world, "SongName", panel, {0, 340, -1});
  gm->namsSong = AddText(song, "", 50, {0.85f, 0.95f, 1, 1});
  GameObject* starPicture = MakeObject(world, "StarEndGame", panel, {0, 170, -1});
  gm->sprStarEndGame = AddSprite(starPicture, "star_0", {540, 180});
  GameObject* percent = MakeObject(world, "PerCent", panel, {0, 10, -1});
  gm->perCentPer = AddText(percent, "", 58, {0.4f, 1, 0.95f, 1});
  GameObject* diamond = MakeObject(world, "Diamonds", panel, {30, -90, -1});
  gm->diamonPlus = AddText(diamond, "", 54, {1, 0.85f, 1, 1});
  GameObject* diamondIcon = MakeObject(world, "DiamondIcon", panel, {-70, -90, -1});
  AddSprite(diamondIcon, "icon_diamond", {56, 56});
  // A run on the steady line says so: its verdicts were each tap's own.
  if (Comfort::SteadyLine(world))
    AddText(MakeObject(world, "SteadyLine", panel, {0, -170, -1}), "PLAYED ON THE STEADY LINE", 26,
            {0.7f, 0.7f, 1, 0.9f});
  struct ButtonLook {
    const char* name;
    const char* picture;
    const char* handler;
    float x;
  };
  for (const ButtonLook& b : {ButtonLook{"ButtonHome", "button_home", "ButtonHome", -190},
                              ButtonLook{"ButtonReplay", "button_replay", "ButtonReplay", 0},
                              ButtonLook{"ButtonStar", "button_rate", "ButtonStar", 190}}) {
    GameObject* o = MakeObject(world, b.name, panel, {b.x, -290, -1});
    AddSprite(o, b.picture, {150, 150});
    AddButton(o, {150, 150}, manager, b.handler);
  }
  gm->resultsPanel = BuildResultsPanel(world, end, manager);
  // With low flash the end screen fades in rather than coming at once.
  if (Comfort::LowFlash(world)) end->AddComponent<CalmReveal>();
  end->SetActive(false);
  gm->objEndGame = end;
}

// The how-to-play card covers the screen while the level loads; under it wait the load error
// and its way home. Returns the card's picture, warmed up with the cover.
Sprite* BuildHowToPlayOverlay(World& world, GameObject* canvas, GameObject* manager,
                              GAMEPLAYMANAGER* gm) {
  GameObject* howTo = FullScreen(world, "bgLoadHowToPlay", canvas, -30, "bg_boot", {1, 1, 1, 1});
  Sprite* howToSprite = howTo->GetComponent<Sprite>();
  // The picture and its words, left out after a restart.
  GameObject* howToParts = MakeObject(world, "HowToPlayParts", howTo, {0, 0, 0});
  gm->objHowToPlay = howToParts;
  GameObject* picture = MakeObject(world, "HowToPlayPicture", howToParts, {0, 120, -1});
  Sprite* howToPicture = AddSprite(picture, "how_to_play", kHowToPlayCard);
  FadeWith(picture, howToSprite);
  GameObject* title = MakeObject(world, "HowToPlayTitle", howToParts, {0, -250, -1});
  // The size of the menu's card, which fades into this one: a wider title came near both edges.
  AddText(title, "TAP AT EVERY CORNER", 44, {0.8f, 1, 1, 1});
  FadeWith(title, howToSprite);
  GameObject* hint = MakeObject(world, "HowToPlayHint", howToParts, {0, -320, -1});
  AddText(hint, "Space, click or touch", 32, {0.7f, 0.7f, 1, 1});
  FadeWith(hint, howToSprite);
  GameObject* error = MakeObject(world, "LoadError", howTo, {0, -520, -2});
  gm->txtLoadError = AddText(error, "", 26, {1, 0.55f, 0.45f, 1});
  error->SetActive(false);
  GameObject* errorHome = MakeObject(world, "LoadErrorHome", howTo, {0, -430, -2});
  AddSprite(errorHome, "button_home", {120, 120});
  AddButton(errorHome, {120, 120}, manager, "ButtonHome");
  errorHome->SetActive(false);
  gm->objLoadErrorHome = errorHome;
  gm->bgLoadHowToPlay = howToSprite;
  return howToPicture;
}

// The pictures the game shows only later (the rarer pieces, the end screen's), kept switched
// off at the size and in the layer they are drawn in, so that the warm-up of the loading bar
// (GAMEPLAYMANAGER, bar step 20) has them rasterised ahead. The backgrounds are not among
// them: the background switch has each made ahead when it is next (BgConvert).
void BuildPictureWarmers(World& world, GameObject* canvas) {
  // The track's rarer pieces, on the world layer at their size, near the camera.
  GameObject* warmTrack = MakeObject(world, "TrackWarmer", nullptr, {0, 0, 5});
  for (const char* piece : {"line_jump", "line_jump_star", "line_conner_star", "line_end"})
    AddSprite(MakeObject(world, piece, warmTrack, {0, 0, 0}), piece, {160, 160});
  GameObject* warm = MakeObject(world, "EndScreenPictures", canvas, {0, 0, -29});
  AddSprite(MakeObject(world, "Panel", warm, {0, 0, 0}), "endgame_panel",
            {640 * kEndPanelScale, 900 * kEndPanelScale});
  AddSprite(MakeObject(world, "Results", warm, {0, 0, 0}), "results_panel", kResultsPanel);
  AddSprite(MakeObject(world, "ResultsButton", warm, {0, 0, 0}), "results_button", {240, 70});
  for (const char* star : {"star_0", "star_1", "star_2", "star_3"})
    AddSprite(MakeObject(world, star, warm, {0, 0, 0}), star, {540, 180});
  for (GameObject* w : {warmTrack, warm})
    for (int i = 0; i < w->childCount(); ++i) w->GetChild(i)->SetActive(false);
}

struct LoadBarParts {
  ClippedSprite* fill;
  Sprite* back;
};

LoadBarParts BuildLoadBar(World& world, GameObject* canvas, GAMEPLAYMANAGER* gm) {
  GameObject* bar = MakeObject(world, "LoadBar", canvas, {0, -560, -31});
  auto* barLoad = bar->AddComponent<ClippedSprite>();
  barLoad->SetPicture("bar_fill");
  barLoad->size = kLoadBar;
  barLoad->SetClip({0, 1});
  GameObject* barLoadBack = MakeObject(world, "LoadBarBack", bar, {0, 0, 1});
  Sprite* loadBarBack = AddSprite(barLoadBack, "bar_back", kLoadBar);
  barLoadBack->AddComponent<FadeFollow>()->source = barLoad;
  gm->barLoad = barLoad;
  return {barLoad, loadBarBack};
}

}  // namespace

void BuildGameplayScene(World& world) {
  World::AwakeBatch batch(world);
  // A retry of the level just played starts from the map it kept, with no loading cover.
  std::shared_ptr<const ObjectTemplate> keptMap = GAMEPLAYMANAGER::TakeRetry(world);

  BgConvert* background = BuildBackground(world);
  const BallParts ball = BuildBall(world);
  CameraFollow* camera = BuildCamera(world, ball);
  BuildEffectPools(world, ball.player->effects);

  // Screen space: verdict, overlays, loading bar, end screen.
  GameObject* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<UiLayer>();
  StatusTap* status = BuildVerdict(world, canvas);
  HitErrorBar* hitError = BuildHitErrorBar(world, canvas);
  ball.player->effects.statusTap = status;
  ball.player->effects.hitErrorBar = hitError;

  GameObject* manager = world.CreateObject(kPlayManagerObject);
  // The game in play, on the manager's object: it goes with the scene.
  auto* game = manager->AddComponent<PlayState>();
  auto* gm = manager->AddComponent<GAMEPLAYMANAGER>();
  gm->state = game;
  ball.player->state = game;
  ball.player->gameplay = gm;
  background->state = game;
  camera->state = game;
  gm->FolderPlayer = ball.folderPlayer;
  gm->objStatusTap = &status->gameObject();
  gm->objHitError = &hitError->gameObject();
  gm->sprBall = ball.player->picture.sprBall;

  BuildStartPrompt(world, canvas, gm)->state = game;
  BuildPauseButton(world, canvas, ball.player);
  PausePanel* pausePanel = BuildPauseOverlay(world, canvas);
  pausePanel->ball = ball.player;
  pausePanel->gameplay = gm;
  // A practice asked for this scene is this game's: it counts in with the pause's numbers.
  if (std::optional<PracticeRequest> asked = TakePracticeRequest()) {
    game->practice = asked;
    ball.player->practice.txtCountIn = pausePanel->txtCountIn;
    BuildPracticeStrip(world, canvas, ball.player, gm);
  }
  BuildEndScreen(world, canvas, manager, gm);
  Sprite* howToPicture = BuildHowToPlayOverlay(world, canvas, manager, gm);
  BuildPictureWarmers(world, canvas);
  const LoadBarParts loadBar = BuildLoadBar(world, canvas, gm);

  // The first-load overlay: dark, faded to 0.2 and left so.
  GameObject* first = FullScreen(world, "bgFirtLoad", canvas, -40, "bg_fade", {1, 1, 1, 1});
  gm->bgFirtLoad = first->GetComponent<Sprite>();

  if (keptMap) {
    // The manager makes the level when it wakes, before the first frame; no cover shows
    // (the bar's back, which follows the bar's fade a frame behind, not even for a frame).
    gm->StartAtOnce(std::move(keptMap));
    loadBar.back->SetColor({1, 1, 1, 0});
    return;
  }
  // The cover (the first-load overlay, the how-to-play card, the bar) shows from the first
  // frame, made first; the level behind it is made on the render worker while the bar fills
  // and shows once ready (the manager holds the ball's start until it is).
  for (const Sprite* cover :
       std::initializer_list<const Sprite*>{gm->bgFirtLoad.get(), gm->bgLoadHowToPlay.get(),
                                            howToPicture, loadBar.fill, loadBar.back})
    world.WarmUpPicture(*cover, cover->picture);
  world.WarmUp(/*behindCover=*/true);
}

std::span<const CoverPicture> PlayCoverPictures() {
  return kCoverPictures;
}

}  // namespace zb
