#include "play/auto_player.h"

#include "data/info_data_level.h"
#include "platform/world.h"
#include "play/gameplay_manager.h"
#include "play/player_controller.h"

namespace zb {

void AutoPlayer::Sample(int64_t frame, double time, Input& input) {
  if (inner_) inner_->Sample(frame, time, input);
  if (held_) {
    input.ReleaseKey(Key::Space);
    held_ = false;
  }
  if (!WantsTap()) return;
  input.PressKey(Key::Space, time);
  held_ = true;
  ++taps_;
}

bool AutoPlayer::WantsTap() const {
  const PlayerController* ball = PlayerController::ins.get();
  if (!ball || !GAMEPLAYMANAGER::isStartGame || PlayerController::isDie || !ball->infoDataLevel)
    return false;
  if (ball->countTap == 0) return true;  // the start tap, as soon as taps are taken
  if (!PlayerController::isRunNow) return false;
  Vec3 node;
  if (!ball->NextNode(node)) return false;
  const GameObject& o = ball->gameObject();
  const Vec3 here = o.position();
  // Where this frame's run will take it, at the last frame's duration.
  const float step = ball->infoDataLevel->speed * world_.time().deltaTime;
  const Vec3 ahead = here + o.up() * step;
  node.z = here.z;
  return Distance(here, node) <= Distance(ahead, node);
}

}  // namespace zb
