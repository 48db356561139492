#include "play/auto_player.h"

#include <algorithm>

#include "data/info_data_level.h"
#include "platform/world.h"
#include "play/player_controller.h"

namespace zb {

void AutoPlayer::Sample(int64_t frame, double time, Input& input) {
  if (inner_) inner_->Sample(frame, time, input);
  if (held_) {
    if (pressCode != 0)
      input.ReleaseCode(pressCode, std::nullopt);
    else
      input.ReleaseKey(Key::Space);
    held_ = false;
  }
  const std::optional<double> at = TapTime();
  if (!at) return;
  if (pressCode != 0)
    input.PressCode(pressCode, std::nullopt, *at);
  else
    input.PressKey(Key::Space, *at);
  held_ = true;
  ++taps_;
}

std::optional<double> AutoPlayer::TapTime() const {
  const PlayerController* ball = PlayerController::ins.get();
  const PlayState* game = ball ? ball->state.get() : nullptr;
  if (!game || !game->isStartGame || game->isDie || !ball->infoDataLevel) return std::nullopt;
  const FrameTime& frame = world_.time();  // the frame about to run
  const double frameStart = frame.start();
  if (game->countTap == 0) return frameStart;  // the start tap, as soon as taps are taken
  if (!game->isRunNow) return std::nullopt;
  Vec3 node;
  if (!ball->NextNode(node)) return std::nullopt;
  const GameObject& o = ball->gameObject();
  const Vec3 here = o.position();
  node.z = here.z;
  // The moment the ball, running on from where the last frame left it, is nearest the
  // node: its way to the node's foot along the heading, at the level's speed.
  const double speed = ball->infoDataLevel->speed * game->rate;  // a slowed practice too
  if (!(speed > 0)) return std::nullopt;
  const Vec3 way = node - here;
  const Vec3 up = o.up();
  const double along = way.x * up.x + way.y * up.y;
  const double at = frameStart + std::max(0.0, along / speed);
  if (at > frame.time) return std::nullopt;
  return at;
}

}  // namespace zb
