#pragma once
// PlayerCharController: the character (ball skin) the player chose. It spins the
// character's picture while the ball runs (the animated character 16 plays its animations
// instead), starts and stops its particles, and offers the scale and rotation steps that the
// ball's jump and death routines drive. Lives on the root of "Character/<id>".
//
// Which character is animated is decided by the STORED selection ("Key Char Selected"), not
// by the template that was loaded: with the random choice (stored 0) a character 16 drawn at
// random spins like the others and its animators are never looked up.
#include "platform/component.h"
#include "platform/particle_effect.h"
#include "platform/ref.h"
#include "platform/sprite.h"
#include "platform/sprite_animator.h"
#include "play/play_state.h"

namespace zb {

class PlayerCharController : public Component {
  ZB_COMPONENT(PlayerCharController)
 public:
  // The character of the current play scene (record-if-empty).
  static Ref<PlayerCharController> instance;

  // The stored selection whose character plays frame animations instead of spinning.
  static constexpr int kAnimatedCharacter = 16;

  // Set in the character's template.
  Ref<PlayState> state;  // the game, wired by the play scene's manager when it loads the character
  Ref<Sprite> SprChar;
  Ref<Sprite> SprShadow;
  Ref<Sprite> SprLight;
  Ref<ParticleEffect> Par;

  // The animators on SprChar's and SprShadow's objects; looked up at start, for the animated
  // character only (empty otherwise).
  Ref<SpriteAnimator> animChar;
  Ref<SpriteAnimator> animShadow;

  float angle = 0;          // spin angle, degrees
  bool isStartPar = false;  // particles (and animations) started for this run
  bool isCharAnim = false;  // the stored selection is the animated character

  // With true: play the animators (character 16 only) and the particles; with false stop.
  void StopAnim(bool isRun);
  // Sprite scale of SprChar and SprLight to (s, s, s).
  void ScaleSprChar(float s);
  // Sprite scale of SprShadow to (s, s, s).
  void ScaleSprShadow(float s);
  // World rotation of SprChar to (0, 0, a) degrees.
  void RosSprChar(float a);

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  // Nothing until the ball runs; then the first frame starts the particles (and animators),
  // and every frame turns the picture 10 degrees clockwise (not the animated character).
  void Update() override;
};

}  // namespace zb
