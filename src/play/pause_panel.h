#pragma once
// PausePanel: the pause overlay of the play scene and the keys around it. While the ball is
// paused it shows Resume, Restart and Home; Resume (or Escape or P again) counts in "3",
// "2", "1" on the song's beat and the game goes on at the count-in's end. R restarts the
// level at once during play, on the overlay and on the end screen.
//
// The ball (PlayerController) times the pause itself, to the moment of the press that asked
// for it; this panel only shows it and asks for its end.
#include <string>

#include "platform/component.h"
#include "platform/ref.h"
#include "platform/text_mesh.h"

namespace zb {

class GAMEPLAYMANAGER;
class PlayerController;

class PausePanel : public Component {
  ZB_COMPONENT(PausePanel)
 public:
  Ref<PlayerController> ball;     // scene: the ball whose game it pauses
  Ref<GAMEPLAYMANAGER> gameplay;  // scene: the manager that restarts the level or goes home
  Ref<GameObject> objPause;  // scene: the overlay with its three buttons (hidden when not paused)
  Ref<TextMesh> txtCountIn;  // scene: the count-in's number (hidden when not counting)

  // The named methods "ButtonResume", "ButtonRestart", "ButtonPauseHome", "ButtonPractice".
  PausePanel();

  void Update() override;

  // Starts the count-in from game time `pressTime`; the game goes on kCountInBeats beats
  // later.
  void Resume(double pressTime);
  void ButtonResume();
  void ButtonRestart();
  void ButtonPauseHome();
  // PRACTICE: the level again as a practice, from the section the ball stood in.
  void ButtonPractice();

 private:
  void ShowCountIn();
  int shownCount_ = 0;  // the number on show, 0 for none
};

}  // namespace zb
