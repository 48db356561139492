/*
 * Shows the start words only while the game waits for its first tap, and makes them pulse by
 * changing their alpha.
 */
#include "play/start_prompt.h"

#include <cmath>

#include "platform/game_object.h"

namespace zb {

void StartPrompt::Update() {
  TextMesh* words = text.get();
  if (!words) return;
  GameObject& o = words->gameObject();
  // Remembers that the words were once shown from outside; until then they are never switched on
  // here.
  if (o.activeSelf()) shown_ = true;
  const PlayState* game = state.get();
  const bool waiting = game && game->isStartGame && !game->isRunNow && !game->isDie &&
                       game->countTap == 0 && !game->paused;
  const bool wanted = shown_ && waiting;
  if (o.activeSelf() != wanted) o.SetActive(wanted);
  if (!wanted) return;
  constexpr double kTau = 6.283185307179586;
  // Runs from 0 to 1, so the alpha moves between 0.45 and 1.
  const float pulse = static_cast<float>(0.5 + 0.5 * std::sin(kTau * time() / kPulseSeconds));
  Color c = words->color;
  c.a = 0.45f + 0.55f * pulse;
  words->SetColor(c);
}

}  // namespace zb
