#pragma once
// PlayerCharController: the character (ball skin) the player chose. It spins the
// character's picture while the ball runs (the animated character 16 plays its animations
// instead), starts and stops its particles, and offers the scale and rotation steps that the
// ball's jump and death routines drive. Lives on the root of "Character/<id>".
#include "platform/component.h"
#include "platform/ref.h"
#include "platform/sprites.h"

namespace zb {

class PlayerCharController : public Component {
  ZB_COMPONENT(PlayerCharController)
 public:
  // The character of the current play scene (record-if-empty).
  static Ref<PlayerCharController> instance;

  // Set in the character's template.
  Ref<Sprite> SprChar;
  Ref<Sprite> SprShadow;
  Ref<Sprite> SprLight;
  Ref<ParticleEffect> Par;

  // With true: play the animators (character 16 only) and the particles; with false stop.
  void StopAnim(bool isRun);
  // Sprite scale of SprChar and SprLight to (s, s, s).
  void ScaleSprChar(float s);
  // Sprite scale of SprShadow to (s, s, s).
  void ScaleSprShadow(float s);
  // World rotation of SprChar to (0, 0, a) degrees.
  void RosSprChar(float a);
};

}  // namespace zb
