#include "play/player_controller.h"

#include <algorithm>
#include <string>

#include "ads/ads_manager.h"
#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/info_data_level.h"
#include "platform/collider.h"
#include "platform/input.h"
#include "platform/self_reference.h"
#include "platform/sound/audio_source.h"
#include "platform/world.h"
#include "play/bg_convert.h"
#include "play/camera_follow.h"
#include "play/count_in.h"
#include "play/dot_fly.h"
#include "play/gameplay_manager.h"
#include "play/hit_error_bar.h"
#include "play/player_char_controller.h"
#include "play/status_tap.h"
#include "track/map_manager.h"
#include "track/motion_rule.h"

namespace zb {

Ref<PlayerController> PlayerController::ins;

namespace {

constexpr Color kLit{1, 1, 1, 1};

// The verdict as the verdict text shows it.
const char* VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::Perfect:
      return "PERFECT";
    case Verdict::Great:
      return "GREAT";
    case Verdict::Good:
      return "GOOD";
    case Verdict::Miss:
      break;
  }
  return "";
}

void PlayAt(ParticleEffect* effect, Vec3 position) {
  if (!effect) return;
  effect->gameObject().SetActive(true);
  effect->gameObject().SetPosition(position);
  effect->Stop();
  effect->Play();
}

void ShowEndGameNow() {
  if (GAMEPLAYMANAGER* manager = GAMEPLAYMANAGER::ins.get()) manager->ShowEndGame();
}

// The interstitial that follows a game; with no ad manager at all the end screen follows
// at once, as it does when no interstitial is loaded.
void ShowInterstitialThenEndGame() {
  if (ADSMANAGER* ads = ADSMANAGER::instance.get())
    ads->ShowInterstitial();
  else
    ShowEndGameNow();
}

}  // namespace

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
  if (state) state->isWin = state->isDie = state->isRunNow = false;
  countCollider = countTap = angleRosMove = 0;
  fScaleJump = 1;
}

void PlayerController::Update() {
  if (!state || !state->isStartGame) return;  // a ball wired to no game stands still
  const FrameTime& frame = world().time();
  const double frameStart = frame.start();
  const double frameEnd = frame.time;
  // Presses before this moment are not the ball's: they fell in a pause.
  double takenFrom = frameStart;
  if (state->paused) {
    if (!state->resumeAt || *state->resumeAt > frameEnd) return;
    takenFrom = std::max(frameStart, *state->resumeAt);
    FinishPause(takenFrom, frameEnd);
  } else if (state->isRunNow) {
    state->runClock.BeginFrame(frameStart, frameEnd, SongRunTime());
  }
  // A window that lost its focus pauses the game before anything else of the frame.
  if (input().focusLost() && CanPause()) {
    Pause(takenFrom);
    return;
  }
  // Each tap is handled at its own moment: the ball runs there, is judged there and turns
  // there, then runs on; so a verdict does not depend on where the frames fall. A pause
  // press stops the frame's handling at its moment.
  for (const PressEvent& press : input().presses()) {
    if (press.timestamp < takenFrom) continue;
    const double at = std::clamp(press.timestamp, frameStart, frameEnd);
    if ((IsPausePress(press) || OnPauseButton(press)) && CanPause()) {
      Pause(at);
      return;
    }
    if (!press.isTap()) continue;
    if (state->isRunNow) RunTo(state->runClock.At(at));
    PlayMoving(at);
  }
  if (state->isRunNow) RunTo(state->runClock.now());
  if (state->isWin) gameObject().SetPosition(Lerp(gameObject().position(), vtWin, 0.05f));
}

bool PlayerController::IsPausePress(const PressEvent& press) {
  return press.kind == PressEvent::Kind::Key && (press.key == Key::Escape || press.key == Key::P);
}

bool PlayerController::OnPauseButton(const PressEvent& press) const {
  const Button* button = btnPause.get();
  return press.kind == PressEvent::Kind::Pointer && button &&
         button->gameObject().activeInHierarchy() && button->Contains(input().pointerPosition());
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
  if (state->isRunNow) {
    RunTo(state->runClock.At(at));
    state->runClock.Pause(at);
  }
  state->paused = true;
  state->pausedAt = at;
  state->resumeAt.reset();
  if (songStarted_)
    if (MUSICMANAGER* music = MUSICMANAGER::ins.get())
      if (AudioSource* song = music->auSource.get()) song->Pause();
  HoldTimers();
  CharStopAnim(false);
}

void PlayerController::ResumeAt(double at) {
  if (state->paused) state->resumeAt = std::max(at, state->pausedAt);
}

void PlayerController::FinishPause(double at, double frameEnd) {
  state->paused = false;
  state->resumeAt.reset();
  state->pausedTotal += at - state->pausedAt;
  ReleaseTimers(at - state->pausedAt);
  if (state->runClock.paused()) state->runClock.Resume(at, frameEnd);
  if (songStarted_)
    if (MUSICMANAGER* music = MUSICMANAGER::ins.get())
      if (AudioSource* song = music->auSource.get()) {
        // The song paused at the end of its frame and resumes at the end of this one; it
        // is moved so that it stands where the ball's clock does, as if both had stopped
        // and gone on at the very moments of the pause.
        double shift = 0;
        const std::optional<double> position = song->PlaybackSeconds();
        if (position && state->isRunNow)
          shift = (state->runClock.now() - songRunOffset_) - *position;
        song->Resume(shift);
      }
  if (state->isRunNow) RunTo(state->runClock.now());
  if (state->isRunNow && fScaleJump <= 1.0f) CharStopAnim(true);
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

void PlayerController::RunTo(double runTime) {
  if (!infoDataLevel || !(runTime > ranTo_)) return;
  straight_.Place(gameObject(), infoDataLevel->speed, runTime);
  ranTo_ = runTime;
}

std::optional<double> PlayerController::SongRunTime() const {
  if (!songStarted_ || !world().run().followSongClock) return std::nullopt;
  const MUSICMANAGER* music = MUSICMANAGER::ins.get();
  if (!music) return std::nullopt;
  const std::optional<double> position = music->SongPosition();
  if (!position) return std::nullopt;
  return *position + songRunOffset_;
}

void PlayerController::PlayMoving(double pressTime) {
  if (state->isDie || !infoDataLevel) return;
  const std::string& line = infoDataLevel->strLine;
  if (countTap < 0 || static_cast<size_t>(countTap) >= line.size()) return;
  const char c = line[static_cast<size_t>(countTap)];
  switch (c) {
    case '0': {
      // The run and the song start at the tap's moment; the song starts shifted by the
      // player's audio offset (0: the designed start).
      const double frameEnd = world().time().time;
      const int32_t offsetMs = DATAMANAGER::AudioOffsetMsForRun(world());
      if (MUSICMANAGER* music = MUSICMANAGER::ins.get())
        songStarted_ = music->PlayMusic(offsetMs, frameEnd - pressTime);
      songRunOffset_ = offsetMs / 1000.0;
      state->runClock.Start(pressTime, frameEnd);
      ranTo_ = 0;
      state->isRunNow = true;
      break;
    }
    case '1':
    case '2':
      angleRosMove = motion::TurnedHeading(angleRosMove, c);
      break;
    case '3':
      StartRoutine(Jump(pressTime));
      break;
    default:
      break;
  }
  gameObject().SetEulerAngles(motion::HeadingEuler(angleRosMove));
  straight_.Begin(gameObject(), ranTo_);  // the run goes on from here, on the new heading
  CheckTap();

  // Uncover the track about ten taps ahead.
  if (GameObject* conner = state->FolderConner.get())
    if (countTap + 9 < conner->childCount()) conner->GetChild(countTap + 9)->SetActive(true);
  if (GameObject* folder = state->FolderLine.get())
    if (countTap + 10 < folder->childCount()) folder->GetChild(countTap + 10)->SetActive(true);
}

bool PlayerController::NextNode(Vec3& node) const {
  const MapManager* m2 = state->M2.get();
  const GameObject* conner = state->FolderConner.get();
  if (!m2 || !conner || countTap < 1 || countTap >= m2->numNodeAll) return false;
  const GameObject* n = conner->GetChild(countTap - 1);
  if (!n) return false;
  node = n->position();
  return true;
}

void PlayerController::CheckTap() {
  const int32_t k = countTap;
  const MapManager* m2 = state->M2.get();
  GameObject* conner = state->FolderConner.get();
  GameObject* node =
      (m2 && conner && k >= 1 && k < m2->numNodeAll) ? conner->GetChild(k - 1) : nullptr;
  if (node) {
    const Vec3 ball = gameObject().position();
    const Vec3 n = node->position();
    const Vec3 p{n.x, n.y, ball.z};
    const Vec3 e{p.x, p.y, p.z - 1};
    SpawnDotFly(p);
    const float d = Distance(ball, p);
    // Early or late, for the hit-error bar: measured along the heading the ball ran into the
    // corner on, so this tap's turn (already applied) is taken back.
    {
      const size_t at = static_cast<size_t>(k);
      const char step =
          infoDataLevel && at < infoDataLevel->strLine.size() ? infoDataLevel->strLine[at] : '0';
      const int headingIn = angleRosMove - motion::TurnedHeading(0, step);
      const float signedDistance = HitErrorBar::SignedDistance(ball, p, headingIn);
      HitErrorBar::MarkTap(signedDistance);
      state->accuracy.AddTap(k, signedDistance, infoDataLevel ? infoDataLevel->speed : 0);
    }
    StatusTap* status = StatusTap::ins.get();
    const Verdict verdict = Judge::Of(d);
    const int32_t count = state->Count(verdict);
    if (status && verdict != Verdict::Miss)
      status->ShakeTap(VerdictWord(verdict) + (" x" + std::to_string(count)));
    if (verdict == Verdict::Perfect)
      ShakeTapPer(e);
    else
      ShakeTapDefault(e);
    DotMoving();
  }
  countTap += 1;
  if (countTap % 5 == 0) NextBG();
}

void PlayerController::DotMoving() {
  const MapManager* m2 = state->M2.get();
  if (!m2 || m2->numNodeAll <= 0) return;
  const float n = static_cast<float>(m2->numNodeAll);
  if (GameObject* marker = DotMove.get()) {
    Vec3 p = marker->localPosition();
    p.y += 300.0f / n;
    marker->SetLocalPosition(p);
  }
  runBar += 1.0f / n;
  if (ClippedSprite* bar = TimeLineOn.get()) bar->SetClip({1, runBar});
  if (countTap == m2->numOneStar + 1) {
    if (Sprite* s = sprStarOne.get()) s->SetColor(kLit);
    state->iStar = 1;
  } else if (countTap == m2->numTwoStar + 1) {
    if (Sprite* s = sprStarTwo.get()) s->SetColor(kLit);
    state->iStar = 2;
  }
}

void PlayerController::NextBG() {
  state->isConvertBG = true;
  const Vec3 here = gameObject().position();
  if (ParticleEffect* effect = EffNextBG.get()) {
    effect->gameObject().SetPosition({here.x, here.y, here.z - 10});
    effect->Stop();
    effect->Play();
  }
}

bool PlayerController::IsStarTap() const {
  const MapManager* m2 = state->M2.get();
  return m2 && (countTap == m2->numOneStar + 1 || countTap == m2->numTwoStar + 1);
}

void PlayerController::Burst(std::vector<Ref<ParticleEffect>>& pool, int32_t& index,
                             Vec3 position) {
  if (IsStarTap()) {
    if (ParticleEffect* star = TapStar.get()) {
      star->gameObject().SetPosition(position);
      star->Play();
    }
    return;
  }
  if (pool.empty()) return;
  if (index < 0 || static_cast<size_t>(index) >= pool.size()) index = 0;
  if (ParticleEffect* effect = pool[static_cast<size_t>(index)].get()) {
    effect->gameObject().SetPosition(position);
    effect->Play();
  }
  index = (static_cast<size_t>(index) < pool.size() - 1) ? index + 1 : 0;
}

void PlayerController::ShakeTapPer(Vec3 position) {
  Burst(listEffTapPer, idEffPer, position);
}

void PlayerController::ShakeTapDefault(Vec3 position) {
  Burst(listEffTapDefault, idEffDefault, position);
}

void PlayerController::SpawnDotFly(Vec3 position) {
  if (listDotFly.empty()) return;
  if (idDotFly < 0 || static_cast<size_t>(idDotFly) >= listDotFly.size()) idDotFly = 0;
  if (GameObject* dot = listDotFly[static_cast<size_t>(idDotFly)].get()) {
    dot->SetPosition(position);
    dot->SetActive(true);
    if (DotFly* fly = dot->GetComponent<DotFly>()) fly->FlyNow();
  }
  idDotFly = (static_cast<size_t>(idDotFly) < listDotFly.size() - 1) ? idDotFly + 1 : 0;
}

// --- the character, or the plain ball when none was loaded ---

void PlayerController::CharStopAnim(bool run) {
  if (PlayerCharController* c = PlayerCharController::instance.get()) c->StopAnim(run);
}

void PlayerController::CharScale(float s) {
  if (PlayerCharController* c = PlayerCharController::instance.get())
    c->ScaleSprChar(s);
  else if (Sprite* plain = sprBall.get())
    plain->SetSpriteScale({s, s, s});
}

void PlayerController::CharScaleShadow(float s) {
  if (PlayerCharController* c = PlayerCharController::instance.get()) c->ScaleSprShadow(s);
}

void PlayerController::CharRotate(float a) {
  if (PlayerCharController* c = PlayerCharController::instance.get())
    c->RosSprChar(a);
  else if (Sprite* plain = sprBall.get())
    plain->gameObject().SetEulerAngles({0, 0, a});
}

// Each step waits for its own moment after the tap (steps whose moments a long frame has
// already passed come in that frame), so the jump lands at the same moment at any frame rate.
Routine PlayerController::Jump(double tapTime) {
  // The steps are timed on the ball's own time, which stands still while the game is
  // paused: each wait adds the pauses so far, so a pause in the air moves every later step.
  const double tapOnBall = tapTime - state->pausedTotal;
  CharStopAnim(false);
  // Rising: 1.1 ... 2.0; in the air (counted on the track) from the second step.
  for (int step = 0; step < 10; ++step) {
    if (const double at = tapOnBall + state->pausedTotal + (step + 1) * kJumpRiseStep;
        at > time() + 1e-9)
      co_await WaitUntil{at};
    if (step == 1) countCollider += 1;
    fScaleJump += 0.1f;
    CharScale(fScaleJump);
  }
  // Falling: back to 1.0; the tenth step lands.
  for (int step = 0; step < 10; ++step) {
    if (const double at = tapOnBall + state->pausedTotal + kJumpFallStart + step * kJumpFallStep;
        at > time() + 1e-9)
      co_await WaitUntil{at};
    if (step == 9) {
      countCollider -= 1;
      if (countCollider <= 0) Die();
    }
    fScaleJump -= 0.1f;
    CharScale(fScaleJump);
  }
  CharStopAnim(true);
}

// --- contacts, death and victory ---

void PlayerController::OnTriggerEnter(Collider& other) {
  GameObject& piece = other.gameObject();
  if (piece.CompareTag("line")) {
    countCollider += 1;
    return;
  }
  if (!piece.CompareTag("lineout") || countTap <= 10 || state->isWin) return;
  if (Sprite* s = sprStarThree.get()) s->SetColor(kLit);
  const Vec3 at = piece.position();
  vtWin = {at.x, at.y, gameObject().position().z};
  state->isWin = true;
  state->iStar = 3;
  state->isRunNow = false;
  Invoke("ShakeEffWin", 0.85f);
  if (GameObject* marker = DotMove.get()) {
    Vec3 p = marker->localPosition();
    marker->SetLocalPosition({p.x, 150, p.z});
  }
  if (ClippedSprite* bar = TimeLineOn.get()) bar->SetClip({1, 1});
}

void PlayerController::OnTriggerExit(Collider& other) {
  GameObject& piece = other.gameObject();
  if (piece.CompareTag("line")) {
    countCollider -= 1;
    if (countCollider <= 0) Die();
  }
  StartRoutine(SetActiveLineFalse(&piece));
}

Routine PlayerController::SetActiveLineFalse(Ref<GameObject> obj) {
  co_await WaitForSeconds{2};
  if (state->isWin || state->isDie) co_return;
  if (GameObject* o = obj.get()) o->SetActive(false);
}

void PlayerController::Die() {
  if (state->isWin || ischeckDie) return;
  ischeckDie = true;
  state->isRunNow = false;
  CharStopAnim(false);
  state->isDie = true;
  StartRoutine(DieRos());
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->SongDie();
  state->isStartGame = false;
}

Routine PlayerController::DieRos() {
  co_await WaitForSeconds{0.2};
  co_await WaitFrameTime{};
  for (int step = 0; step < 20; ++step) {
    dieScale -= 0.05f;
    CharScale(dieScale);
    CharScaleShadow(dieScale);
    dieRos -= 20;
    CharRotate(dieRos);
    if (step < 19)
      co_await WaitFrameTime{};
    else
      co_await WaitForSeconds{0.2};
  }
  if (CameraFollow* camera = CameraFollow::instance.get()) camera->Shake(5, 1);
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipDie();
  dieSoundTime_ = time();
  PlayAt(EffParDie.get(), gameObject().position());
  Invoke("ShowADSLose", 1);
}

void PlayerController::ShakeEffWin() {
  PlayAt(EffParWin.get(), vtWin);
  CharStopAnim(false);
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->SongDie();
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipWin();
  state->isStartGame = false;
  Invoke("ShowAdsWin", 1);
}

void PlayerController::ShowAdsWin() {
  if (ADSMANAGER::IsCodeGame(world()))
    ShowEndGameNow();
  else
    ShowInterstitialThenEndGame();
}

void PlayerController::ShowADSLose() {
  if (ADSMANAGER::IsCodeGame(world())) {
    ShowEndGameNow();
    return;
  }
  GAMEMANAGER::countLose += 1;
  if (GAMEMANAGER::countLose % 2 != 0)
    ShowEndGameNow();
  else
    ShowInterstitialThenEndGame();
}

}  // namespace zb
