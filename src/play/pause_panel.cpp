/*
 * Turns key presses and button calls into requests to the ball and the manager, then brings the
 * overlay and the count-in number in line with the ball's state. The ball holds that state: paused
 * without a resume time means the overlay shows, paused with one means the count-in runs. Update
 * handles presses first and reads the state again afterwards, so the display follows a change in
 * the same frame.
 */
#include "play/pause_panel.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_manager.h"
#include "data/game_manager.h"
#include "platform/input.h"
#include "platform/world.h"
#include "play/count_in.h"
#include "play/gameplay_manager.h"
#include "play/player_controller.h"

namespace zb {
namespace {

void ClickSound() {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipClick();
}

}  // namespace

// These names are the strings that the scene's buttons are wired to, so a rename must be made in
// both places.
PausePanel::PausePanel() {
  RegisterMethod("ButtonResume", [this] { ButtonResume(); });
  RegisterMethod("ButtonRestart", [this] { ButtonRestart(); });
  RegisterMethod("ButtonPauseHome", [this] { ButtonPauseHome(); });
  RegisterMethod("ButtonPractice", [this] { ButtonPractice(); });
}

void PausePanel::Update() {
  PlayerController* ball = this->ball.get();
  GAMEPLAYMANAGER* manager = gameplay.get();
  const bool paused = ball && ball->isPaused();
  const bool counting = paused && ball->resumeAt().has_value();
  // Keys on the overlay: presses after the one that paused (the ball saw that one first).
  if (paused) {
    for (const PressEvent& press : input().presses()) {
      // The press that paused the game is still in this frame's list; without the timestamp test
      // it would start the count-in at once.
      if (press.timestamp <= ball->pausedAt() || press.kind != PressEvent::Kind::Key) continue;
      if (PlayerController::IsPausePress(press)) {
        if (counting)
          ball->Pause(press.timestamp);  // taken back: paused again
        else
          Resume(press.timestamp);
        // One pause press is handled per frame, because `paused` and `counting` were read before
        // the loop and are now out of date.
        break;
      }
    }
  }
  if (input().GetKeyDown(Key::R) && manager && manager->CanRestart()) {
    manager->Restart();
    return;
  }
  const bool nowPaused = ball && ball->isPaused();
  const bool nowCounting = nowPaused && ball->resumeAt().has_value();
  if (GameObject* overlay = objPause.get())
    if (overlay->activeSelf() != (nowPaused && !nowCounting))
      overlay->SetActive(nowPaused && !nowCounting);
  ShowCountIn();
}

void PausePanel::Resume(double pressTime) {
  PlayerController* ball = this->ball.get();
  // A count-in already running is left alone, so a second request can't push its end back.
  if (!ball || !ball->isPaused() || ball->resumeAt()) return;
  ball->ResumeAt(pressTime + kCountInBeats * ball->SongBeatSeconds());
  if (GameObject* overlay = objPause.get()) overlay->SetActive(false);
  ShowCountIn();
}

void PausePanel::ShowCountIn() {
  PlayerController* ball = this->ball.get();
  int count = 0;
  if (ball && ball->isPaused() && ball->resumeAt()) {
    const double left = *ball->resumeAt() - time();
    const double beat = ball->SongBeatSeconds();
    // With a beat of 0.5 s, 1.2 s left gives 2.4 and shows 3. The tiny subtraction keeps a
    // rounding error at exactly 2 beats from showing 3, and the lower clamp holds 1 until the ball
    // really resumes.
    count = std::clamp(static_cast<int>(std::ceil(left / beat - 1e-9)), 1, kCountInBeats);
  }
  // Update calls this each frame; stopping on an unchanged number gives one click per number.
  if (count == shownCount_) return;
  // Each number comes with a click, so the count-in is heard on the beat as well as seen.
  if (count > 0) ClickSound();
  shownCount_ = count;
  if (TextMesh* text = txtCountIn.get()) {
    text->gameObject().SetActive(count > 0);
    if (count > 0) text->SetText(std::to_string(count));
  }
}

void PausePanel::ButtonResume() {
  ClickSound();
  Resume(time());
}

void PausePanel::ButtonRestart() {
  ClickSound();
  if (GAMEPLAYMANAGER* manager = gameplay.get()) manager->Restart();
}

void PausePanel::ButtonPractice() {
  ClickSound();
  PlayerController* player = ball.get();
  GAMEPLAYMANAGER* manager = gameplay.get();
  // Checked before the request is stored, so a refused restart leaves no practice waiting for a
  // later game.
  if (!player || !manager || !manager->CanRestart()) return;
  PracticeRequest asked;
  // The section of the corner the ball last passed (every eighth corner starts one).
  const int32_t passed = player->state ? player->state->countTap - 2 : 0;
  // Integer division rounds down to a multiple of 8: countTap 21 gives passed 19 and starts from
  // 16. A negative value becomes 0.
  asked.from = std::max(0, passed) / 8 * 8;
  GAMEMANAGER::practice = asked;
  manager->Restart();
}

void PausePanel::ButtonPauseHome() {
  if (GAMEPLAYMANAGER* manager = gameplay.get()) manager->ButtonHome();
}

}  // namespace zb
