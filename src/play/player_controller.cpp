#include "play/player_controller.h"

#include <algorithm>
#include <vector>

#include "ads/ads_manager.h"
#include "audio/music_manager.h"
#include "data/comfort.h"
#include "data/game_manager.h"
#include "data/info_data_level.h"
#include "platform/collider.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/self_reference.h"
#include "platform/world.h"
#include "play/camera_follow.h"
#include "play/count_in.h"
#include "play/gameplay_manager.h"
#include "play/results_panel.h"
#include "play/tap_judge.h"
#include "track/map_manager.h"

namespace zb {

Ref<PlayerController> PlayerController::ins;

PlayerController::PlayerController() {
  RegisterMethod("ShakeEffWin", [this] { ShakeEffWin(); });
  RegisterMethod("ShowAdsWin", [this] { ShowAdsWin(); });
  RegisterMethod("ShowADSLose", [this] { ShowADSLose(); });
}

const RunClock& PlayerController::runClock() const {
  static const RunClock kNeverStarted;
  return state ? state->runClock : kNeverStarted;
}

void PlayerController::Awake() {
  dieScale = 1;
  RecordIfEmpty(ins, this);
}

void PlayerController::Start() {
  infoDataLevel = GAMEMANAGER::infoDataLevel;
  if (state) {
    state->isWin = state->isDie = state->isRunNow = false;
    state->countTap = 0;
  }
  motion.Reset();
  motion.steadyLine = Comfort::SteadyLine(world());
}

void PlayerController::Update() {
  if (!state || !state->isStartGame) return;  // a ball wired to no game stands still
  const FrameTime& frame = world().time();
  const double frameStart = frame.start();
  const double frameEnd = frame.time;
  if (state->practice && !practice.begun()) practice.Begin(*this, frameEnd);
  // Presses before this moment are not the ball's: they fell in a pause.
  double takenFrom = frameStart;
  if (state->paused) {
    if (!state->resumeAt || *state->resumeAt > frameEnd) return;
    takenFrom = std::max(frameStart, *state->resumeAt);
    FinishPause(takenFrom, frameEnd);
  } else if (state->isRunNow) {
    state->runClock.BeginFrame(frameStart, frameEnd, state->SongRunTime());
  }
  // A window that lost its focus pauses the game before anything else of the frame.
  if (input().focusLost() && CanPause()) {
    Pause(takenFrom);
    return;
  }
  // A practice lap counts in with the ball on its first corner: no taps until it runs.
  bool waiting = state->practice && practice.Step(*this, frameStart, frameEnd);
  // Each tap is handled at its own moment: the ball runs there, is judged there and turns
  // there, then runs on; so a verdict does not depend on where the frames fall. A pause
  // press stops the frame's handling at its moment.
  for (const PressEvent& press : input().presses()) {
    if (press.timestamp < takenFrom) continue;
    const double at = std::clamp(press.timestamp, frameStart, frameEnd);
    if (state->practice && OnPracticeButton(press)) continue;  // the strip's own
    if (state->practice && PracticeKey(press, frameEnd)) {
      waiting = true;  // the lap starts again at once
      continue;
    }
    if ((IsPausePress(press) || OnPauseButton(press)) && CanPause()) {
      Pause(at);
      return;
    }
    if (!press.isTap() || waiting) continue;
    if (state->isRunNow) RunTo(state->runClock.At(at));
    PlayMoving(at);
    if (state->practice) {
      practice.Tapped(*this, at, frameEnd);
      waiting = practice.waiting();
    }
  }
  if (state->isRunNow) RunTo(state->runClock.now());
  if (state->isWin) gameObject().SetPosition(Lerp(gameObject().position(), vtWin, 0.05f));
}

// --- pause ---

bool PlayerController::PracticeKey(const PressEvent& press, double frameEnd) {
  if (press.kind != PressEvent::Kind::Key) return false;
  switch (press.key) {
    case Key::Left:
      practice.StepRate(*this, -1, frameEnd);
      return true;
    case Key::Right:
      practice.StepRate(*this, +1, frameEnd);
      return true;
    case Key::Up:
      practice.MoveStart(*this, -1, frameEnd);
      return true;
    case Key::Down:
      practice.MoveStart(*this, +1, frameEnd);
      return true;
    case Key::Escape:
      if (GAMEPLAYMANAGER* manager = gameplay.get()) manager->ButtonHome();
      return true;
    default:
      return false;
  }
}

bool PlayerController::IsPausePress(const PressEvent& press) {
  return press.kind == PressEvent::Kind::Key && (press.key == Key::Escape || press.key == Key::P);
}

bool PlayerController::OnPauseButton(const PressEvent& press) const {
  const Button* button = btnPause.get();
  return press.kind == PressEvent::Kind::Pointer && button &&
         button->gameObject().activeInHierarchy() && button->Contains(input().pointerPosition());
}

bool PlayerController::OnPracticeButton(const PressEvent& press) const {
  if (press.kind != PressEvent::Kind::Pointer) return false;
  for (const Ref<Button>& ref : practiceButtons)
    if (const Button* button = ref.get())
      if (button->gameObject().activeInHierarchy() && button->Contains(input().pointerPosition()))
        return true;
  return false;
}

bool PlayerController::CanPause() const {
  return state->isStartGame && !state->paused && !state->isDie && !state->isWin && infoDataLevel;
}

void PlayerController::Pause(double at) {
  if (state->paused) {
    state->resumeAt.reset();  // a count-in taken back: the pause goes on
    return;
  }
  if (!CanPause()) return;
  if (state->isRunNow) RunTo(state->runClock.At(at));  // the ball stops where the clock does
  state->Pause(at);
  HoldTimers();
  picture.StopAnim(false);
}

void PlayerController::ResumeAt(double at) {
  state->ResumeAt(at);
}

void PlayerController::FinishPause(double at, double frameEnd) {
  const double held = state->EndPause(at, frameEnd);
  ReleaseTimers(held);
  if (state->practice) practice.Held(held);
  if (state->isRunNow) RunTo(state->runClock.now());
  if (state->isRunNow && !motion.inTheAir()) picture.StopAnim(true);
}

double PlayerController::SongBeatSeconds() const {
  constexpr double kFallback = 0.5;
  if (songBeat_) return *songBeat_;
  const GameObject* conner = state->FolderConner.get();
  if (!conner || !infoDataLevel || !(infoDataLevel->speed > 0)) return kFallback;
  std::vector<double> gaps;
  for (int i = 1; i < conner->childCount(); ++i) {
    const Vec3 a = conner->GetChild(i - 1)->position(), b = conner->GetChild(i)->position();
    gaps.push_back(Distance(a, b) / infoDataLevel->speed);
  }
  songBeat_ = CountInBeat(gaps, kFallback);
  return *songBeat_;
}

// --- a tap ---

void PlayerController::RunTo(double runTime) {
  if (infoDataLevel) motion.RunTo(gameObject(), infoDataLevel->speed, runTime);
}

// A tap's way, in order: the clock (the start tap starts the run and the song), the ball on
// the track (it turns or jumps), the judge and the score, what the player sees of it.
void PlayerController::PlayMoving(double pressTime) {
  if (state->isDie || !infoDataLevel) return;
  const char step = TapJudge::NextStep(*state, *infoDataLevel);
  if (step == 0) return;  // the level's line has no more taps
  state->NoteTap(pressTime);
  if (step == '0') {
    state->StartRun(pressTime, world().time().time);
    motion.StartRun();
  } else if (step == '3') {
    StartRoutine(motion.Jump(
        *this, *state, picture, [this] { Die(); }, pressTime));
  }
  // With the steady line a judged tap's run goes on from its corner's line.
  Vec3 node;
  motion.Steer(gameObject(), step, infoDataLevel->speed,
               step != '0' && NextNode(node) ? &node : nullptr);
  CheckTap();
  UncoverTrack();
}

void PlayerController::CheckTap() {
  const char step = infoDataLevel ? TapJudge::NextStep(*state, *infoDataLevel) : 0;
  const Vec3 ball = gameObject().position();
  const float speed = infoDataLevel ? infoDataLevel->speed : 0;
  const JudgedTap tap = TapJudge::Take(*state, ball, motion.angleRosMove, step, speed);
  const MapManager* m2 = state->M2.get();
  effects.ShowTap(tap, ball, m2 ? m2->numNodeAll : 0);
}

void PlayerController::UncoverTrack() {
  const int32_t taps = state->countTap;  // this tap counted
  if (GameObject* conner = state->FolderConner.get())
    if (taps + 9 < conner->childCount()) conner->GetChild(taps + 9)->SetActive(true);
  if (GameObject* folder = state->FolderLine.get())
    if (taps + 10 < folder->childCount()) folder->GetChild(taps + 10)->SetActive(true);
}

bool PlayerController::NextNode(Vec3& node) const {
  return state && TapJudge::NextNode(*state, node);
}

// --- contacts, death and victory ---

void PlayerController::OnTriggerEnter(Collider& other) {
  GameObject& piece = other.gameObject();
  if (piece.CompareTag("line")) {
    motion.EnterLine();
    return;
  }
  // A practice wins no level: its laps end on the span's last corner.
  if (state->practice) return;
  if (!piece.CompareTag("lineout") || state->countTap <= 10 || state->isWin) return;
  const Vec3 at = piece.position();
  vtWin = {at.x, at.y, gameObject().position().z};
  state->isWin = true;
  state->iStar = 3;
  state->isRunNow = false;
  Invoke("ShakeEffWin", 0.85f);
  effects.ShowWin();
}

void PlayerController::OnTriggerExit(Collider& other) {
  GameObject& piece = other.gameObject();
  // A lap's start moves the ball by a jump: the pieces it leaves so are not a fall.
  if (piece.CompareTag("line") && motion.LeaveLine() && !practice.placing(world().time().frameCount))
    Die();
  // The piece the ball ran off goes two seconds later. A practice's lap start leaves the
  // last lap's place by a jump: that piece stays, the next lap runs over it.
  if (!state->practice || !practice.placing(world().time().frameCount))
    StartRoutine(SetActiveLineFalse(&piece));
}

Routine PlayerController::SetActiveLineFalse(Ref<GameObject> obj) {
  const int64_t lap = practice.lapsStarted();
  co_await WaitForSeconds{2};
  if (state->isWin || state->isDie) co_return;
  // A new lap has switched its span's track on again: the old lap's leavings are not its.
  if (state->practice && practice.lapsStarted() != lap) co_return;
  if (GameObject* o = obj.get()) o->SetActive(false);
}

void PlayerController::Die() {
  if (state->practice && practice.begun()) {
    practice.Fell(*this, world().time().time);  // the lap is lost; the next starts at once
    return;
  }
  if (state->isWin || ischeckDie) return;
  ischeckDie = true;
  state->isRunNow = false;
  picture.StopAnim(false);
  state->isDie = true;
  SettleFall(*state, gameObject().position(), motion.angleRosMove);  // for the results
  StartRoutine(DieRos());
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->SongDie();
  state->isStartGame = false;
}

Routine PlayerController::DieRos() {
  co_await WaitForSeconds{0.2};
  co_await WaitFrameTime{};
  for (int step = 0; step < 20; ++step) {
    dieScale -= 0.05f;
    picture.Scale(dieScale);
    picture.ScaleShadow(dieScale);
    dieRos -= 20;
    picture.Rotate(dieRos);
    if (step < 19)
      co_await WaitFrameTime{};
    else
      co_await WaitForSeconds{0.2};
  }
  if (CameraFollow* camera = CameraFollow::instance.get()) camera->Shake(5, 1);
  effects.BurstDie(gameObject().position());
  dieSoundTime_ = time();
  Invoke("ShowADSLose", 1);
}

void PlayerController::ShakeEffWin() {
  effects.BurstWin(vtWin);
  picture.StopAnim(false);
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->SongDie();
  effects.SoundWin();
  state->isStartGame = false;
  Invoke("ShowAdsWin", 1);
}

// --- the end screen, or the interstitial before it ---

void PlayerController::ShowEndGame() {
  if (GAMEPLAYMANAGER* manager = gameplay.get()) manager->ShowEndGame();
}

void PlayerController::ShowInterstitialThenEndGame() {
  // The ad manager opens this game's end screen once the interstitial closes (at once
  // when none is loaded); with no ad manager at all the end screen follows at once too.
  ADSMANAGER* ads = ADSMANAGER::instance.get();
  GAMEPLAYMANAGER* manager = gameplay.get();
  if (ads)
    ads->ShowInterstitial({manager, [manager] { manager->ShowEndGame(); }});
  else
    ShowEndGame();
}

void PlayerController::ShowAdsWin() {
  if (ADSMANAGER::IsCodeGame(world()))
    ShowEndGame();
  else
    ShowInterstitialThenEndGame();
}

void PlayerController::ShowADSLose() {
  if (ADSMANAGER::IsCodeGame(world())) {
    ShowEndGame();
    return;
  }
  GAMEMANAGER::countLose += 1;
  if (GAMEMANAGER::countLose % 2 != 0)
    ShowEndGame();
  else
    ShowInterstitialThenEndGame();
}

}  // namespace zb
