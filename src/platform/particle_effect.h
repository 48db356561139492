#pragma once
// Soft round particles in world space, in bursts or streams.
// Drawn by the render backend each frame while active, by z (larger z farther), then
// creation order (platform/render/render_system.h).
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/random.h"

namespace zb {

// A burst or a stream of soft round particles in world space. Play() starts it from
// the object's current position; the look comes from the template fields.
class ParticleEffect : public Component {
  ZB_COMPONENT(ParticleEffect)
 public:
  int burstCount = 24;     // particles emitted at once by Play()
  float rate = 0;          // particles per second while playing (0: bursts only)
  float duration = 0;      // seconds of emission (0: until Stop() when rate > 0)
  Vec2 speed{80, 240};     // initial speed range, units per second
  Vec2 life{0.4f, 0.8f};   // seconds
  Vec2 sizeRange{10, 24};  // start size range, units; shrinks to endSize
  float endSize = 0;
  float spread = 360;  // emission cone, degrees, centred on the object's up axis
  float drag = 2;      // speed lost per second, as a fraction
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 0};
  bool playOnAwake = false;

  struct Particle {
    Vec3 position;
    Vec2 velocity;
    float age, life, size;
  };

  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  bool isAlive() const { return playing_ || !particles_.empty(); }
  const std::vector<Particle>& particles() const { return particles_; }

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void Fields(FieldVisitor& v) override;

 private:
  void Emit(int count);
  std::vector<Particle> particles_;
  bool playing_ = false;
  float emitted_ = 0;
  float playTime_ = 0;
  Random rng_{0x9a71c1e5};  // its own numbers: effects never disturb the game's sequence
};

}  // namespace zb
