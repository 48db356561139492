#pragma once
// BallPicture: what the ball looks like. The character the player wears when one was
// loaded (PlayerCharController), else the plain ball picture; the jump and the death spin
// scale and turn it through here, so they need not know which one shows.
#include "platform/ref.h"
#include "platform/sprite.h"

namespace zb {

class BallPicture {
 public:
  // Scene: the plain ball picture, shown when no character could be loaded; the jump and
  // death steps scale it in the character's place.
  Ref<Sprite> sprBall;

  // The character's run animation on (the ball runs) or off.
  void StopAnim(bool run) const;
  void Scale(float s) const;
  void ScaleShadow(float s) const;  // the character's shadow; the plain ball has none
  void Rotate(float degrees) const;
};

}  // namespace zb
