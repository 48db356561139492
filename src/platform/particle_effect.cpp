/*
 * Simulates particles on the CPU: Play emits a burst at once, and Update then ages and moves the
 * live particles, drops the expired ones and adds the stream's share for the frame. Emission and
 * life are separate, so particles already out keep moving after Stop or the end of the duration,
 * while OnDisable removes them at once. Each path that emits goes through Emit, which holds the
 * total at kMaxLiveParticles.
 */
#include "platform/particle_effect.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/game_object.h"
#include "platform/log.h"

namespace zb {

void ParticleEffect::Fields(FieldVisitor& v) {
  v.Field("burstCount", burstCount);
  v.Field("rate", rate);
  v.Field("duration", duration);
  v.Field("speed", speed);
  v.Field("life", life);
  v.Field("sizeRange", sizeRange);
  v.Field("endSize", endSize);
  v.Field("spread", spread);
  v.Field("drag", drag);
  v.Field("startColor", startColor);
  v.Field("endColor", endColor);
  v.Field("playOnAwake", playOnAwake);
}

// The most particles one effect emits at once or per second: far past any effect the
// game shows, and small enough that a mistyped template cannot eat the memory.
constexpr int kMaxParticleBurst = 10000;
constexpr float kMaxParticleRate = 10000;
constexpr size_t kMaxLiveParticles = 20000;

void ParticleEffect::Awake() {
  rng_.Seed(0x9a71c1e5ULL ^ gameObject().id());
  // Written as !(rate <= max) so that NaN, which fails every comparison, is caught too; it becomes
  // 0 below.
  if (burstCount > kMaxParticleBurst || !(rate <= kMaxParticleRate)) {
    LogWarning("ParticleEffect on \"" + gameObject().name() + "\": burstCount " +
               std::to_string(burstCount) + " and rate " + std::to_string(rate) +
               " are capped at " + std::to_string(kMaxParticleBurst) + " and " +
               std::to_string(static_cast<int>(kMaxParticleRate)));
    burstCount = std::min(burstCount, kMaxParticleBurst);
    rate = rate <= kMaxParticleRate ? rate : std::isnan(rate) ? 0 : kMaxParticleRate;
  }
  if (playOnAwake) Play();
}

void ParticleEffect::Play() {
  playing_ = true;
  playTime_ = 0;
  emitted_ = 0;
  // An inactive object starts playing without its burst. The cap is applied again because
  // burstCount is public and may change after Awake.
  if (gameObject().activeInHierarchy()) Emit(std::min(burstCount, kMaxParticleBurst));
}

void ParticleEffect::Stop() {
  playing_ = false;
}

void ParticleEffect::OnDisable() {
  particles_.clear();
  playing_ = false;
}

void ParticleEffect::Emit(int count) {
  // A negative count becomes 0, and the rest is cut to the room left: with 19990 alive, a burst of
  // 24 adds 10. The inner min keeps the unsigned subtraction from wrapping.
  count = static_cast<int>(std::min<size_t>(
      std::max(count, 0), kMaxLiveParticles - std::min(kMaxLiveParticles, particles_.size())));
  Vec3 origin = gameObject().position();
  float heading = gameObject().worldRotationZ();
  for (int i = 0; i < count; ++i) {
    float angle = heading + (rng_.Value() - 0.5f) * spread;
    Vec3 dir = HeadingDirection(angle);
    float s = rng_.Range(speed.x, speed.y);
    particles_.push_back({origin,
                          {dir.x * s, dir.y * s},
                          0,
                          rng_.Range(life.x, life.y),
                          rng_.Range(sizeRange.x, sizeRange.y)});
  }
}

void ParticleEffect::Update() {
  float dt = deltaTime();
  for (auto& p : particles_) {
    p.age += dt;
    // Without the floor at 0, a long frame (drag 2, dt above 0.5) would turn the velocity
    // backwards.
    float keep = std::max(0.0f, 1 - drag * dt);
    p.velocity = p.velocity * keep;
    p.position.x += p.velocity.x * dt;
    p.position.y += p.velocity.y * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
  if (!playing_) return;
  playTime_ += dt;
  if (rate > 0) {
    // The fraction is carried between frames: at rate 100 and dt 0.016, 1.6 emits 1 and leaves
    // 0.6, then 2.2 emits 2.
    emitted_ += std::min(rate, kMaxParticleRate) * dt;
    int whole = static_cast<int>(emitted_);
    emitted_ -= static_cast<float>(whole);
    Emit(whole);
  }
  if (duration > 0 ? playTime_ >= duration : rate <= 0) playing_ = false;
}

}  // namespace zb
