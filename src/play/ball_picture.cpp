/*
 * Passes each change of look to the character if one is registered, else to the plain sprite. The
 * choice is made anew on every call, so nothing is remembered here.
 */
#include "play/ball_picture.h"

#include "platform/game_object.h"
#include "play/player_char_controller.h"

namespace zb {

void BallPicture::StopAnim(bool run) const {
  if (PlayerCharController* c = PlayerCharController::instance.get()) c->StopAnim(run);
}

void BallPicture::Scale(float s) const {
  if (PlayerCharController* c = PlayerCharController::instance.get())
    c->ScaleSprChar(s);
  else if (Sprite* plain = sprBall.get())
    plain->SetSpriteScale({s, s, s});
}

void BallPicture::ScaleShadow(float s) const {
  if (PlayerCharController* c = PlayerCharController::instance.get()) c->ScaleSprShadow(s);
}

// The angle is absolute; for the plain ball it replaces the whole rotation of its object.
void BallPicture::Rotate(float degrees) const {
  if (PlayerCharController* c = PlayerCharController::instance.get())
    c->RosSprChar(degrees);
  else if (Sprite* plain = sprBall.get())
    plain->gameObject().SetEulerAngles({0, 0, degrees});
}

}  // namespace zb
