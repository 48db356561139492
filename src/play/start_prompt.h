#pragma once
// StartPrompt: the pulsing "TAP TO START" of the play scene. The play scene's manager shows
// it the moment taps begin to count (PlayState::isStartGame); it hides at the start
// tap, and while the game is paused before it.
#include "platform/component.h"
#include "platform/ref.h"
#include "platform/text_mesh.h"
#include "play/play_state.h"

namespace zb {

class StartPrompt : public Component {
  ZB_COMPONENT(StartPrompt)
 public:
  Ref<TextMesh> text;    // scene: the words, on a child object (shown and hidden here)
  Ref<PlayState> state;  // scene: the game whose start it waits for
  static constexpr double kPulseSeconds = 1.2;

  void Update() override;

 private:
  bool shown_ = false;  // the manager has shown it once
};

}  // namespace zb
