/*
 * Animates the character while the ball runs, in one of two ways chosen in Start: turning SprChar
 * by steps, or playing the animators found beside SprChar and SprShadow. Update waits for the run
 * flag of the shared PlayState, starts the effects once, then turns the picture frame by frame.
 */
#include "play/player_char_controller.h"

#include "data/data_manager.h"
#include "platform/game_object.h"
#include "platform/self_reference.h"
#include "play/player_controller.h"

namespace zb {
namespace {

SpriteAnimator* AnimatorOf(const Ref<Sprite>& sprite) {
  Sprite* s = sprite.get();
  return s ? s->gameObject().GetComponent<SpriteAnimator>() : nullptr;
}

void SetScale(const Ref<Sprite>& sprite, float s) {
  if (Sprite* p = sprite.get()) p->SetSpriteScale({s, s, s});
}

}  // namespace

Ref<PlayerCharController> PlayerCharController::instance;

void PlayerCharController::Fields(FieldVisitor& v) {
  v.Field("SprChar", SprChar);
  v.Field("SprShadow", SprShadow);
  v.Field("SprLight", SprLight);
  v.Field("Par", Par);
}

void PlayerCharController::Awake() {
  RecordIfEmpty(instance, this);
}

void PlayerCharController::Start() {
  angle = 0;
  if (ParticleEffect* p = Par.get()) p->Stop();
  isStartPar = false;
  isCharAnim = DATAMANAGER::getData(DATAMANAGER::KeyCharSelected) == kAnimatedCharacter;
  if (isCharAnim) {
    animChar = AnimatorOf(SprChar);
    animShadow = AnimatorOf(SprShadow);
    // Held still here so that the animation begins with the run, on Update's first running frame.
    if (SpriteAnimator* a = animChar.get()) a->Stop();
    if (SpriteAnimator* a = animShadow.get()) a->Stop();
  }
}

void PlayerCharController::Update() {
  if (!state || !state->isRunNow) return;
  if (!isStartPar) {
    if (ParticleEffect* p = Par.get()) p->Play();
    if (isCharAnim) {
      if (SpriteAnimator* a = animChar.get()) a->Play();
      if (SpriteAnimator* a = animShadow.get()) a->Play();
    }
    // Nothing here clears the flag after Start, so Update won't restart effects that
    // StopAnim(false) stopped; that takes StopAnim(true).
    isStartPar = true;
  }
  if (isCharAnim) return;
  // -360 is shown for one frame before the angle restarts at 0.
  if (angle <= -360)
    angle = 0;
  else
    angle -= 10;
  // From 0, the first running frame shows -10, the 36th -360 and the 37th 0 again.
  RosSprChar(angle);
}

// The spin isn't touched here: it ends when isRunNow turns false.
void PlayerCharController::StopAnim(bool isRun) {
  SpriteAnimator* a = animChar.get();
  SpriteAnimator* b = animShadow.get();
  ParticleEffect* p = Par.get();
  if (isRun) {
    if (isCharAnim) {
      if (a) a->Play();
      if (b) b->Play();
    }
    if (p) p->Play();
  } else {
    if (isCharAnim) {
      if (a) a->Stop();
      if (b) b->Stop();
    }
    if (p) p->Stop();
  }
}

void PlayerCharController::ScaleSprChar(float s) {
  SetScale(SprChar, s);
  SetScale(SprLight, s);
}

void PlayerCharController::ScaleSprShadow(float s) {
  SetScale(SprShadow, s);
}

void PlayerCharController::RosSprChar(float a) {
  // The angle is absolute, not added to the current one, so for a spinning character Update
  // replaces it on the next running frame.
  if (Sprite* s = SprChar.get()) s->gameObject().SetEulerAngles({0, 0, a});
}

}  // namespace zb
