#pragma once
// PlayerController: the ball. It starts with the first tap and the song, runs at the
// level's speed, turns or jumps at each tap and judges each tap against its corner node.
#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/ref.h"

namespace zb {

class PlayerController : public Component {
  ZB_COMPONENT(PlayerController)
 public:
  // The ball of the current play scene (record-if-empty).
  static Ref<PlayerController> ins;
  // Shared flags of the run; reset when the play scene starts.
  static bool isRunNow;  // the ball is running (first tap on, until death or victory)
  static bool isWin;
  static bool isDie;

  // The progress marker beside the progress bar; the flying dots streak to it.
  Ref<GameObject> DotMove;
};

}  // namespace zb
