/*
 * Holds the working side of the drawable components: it keeps their state up to date but draws
 * nothing itself. A particle effect ages and moves its particles in Update, and both its opening
 * burst and its steady stream go through Emit, which limits how many live at once. A trail records
 * where its object has been and drops points by age, while an animator changes the picture of the
 * Sprite beside it. The last function makes the component types known to the registry.
 */
#include "platform/sprites.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "platform/collider.h"
#include "platform/fade_follow.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/templates.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace zb {

void Sprite::Fields(FieldVisitor& v) {
  v.Field("picture", picture);
  v.Field("color", color);
  v.Field("size", size);
  v.Field("spriteScale", spriteScale);
  v.Field("offset", offset);
}

void ClippedSprite::Fields(FieldVisitor& v) {
  Sprite::Fields(v);
  v.Field("clipTopRight", clipTopRight);
}

// Lists picture and color itself instead of calling Sprite::Fields, since the drawn area comes
// from dimensions and tileLength.
void TiledSprite::Fields(FieldVisitor& v) {
  v.Field("picture", picture);
  v.Field("color", color);
  // Far past any piece a map lays; a tile count from these stays countable.
  v.Field("dimensions", dimensions, -kMaxTiledSpan, kMaxTiledSpan);
  v.Field("tileLength", tileLength, 0, kMaxTiledSpan);
}

void TiledSprite::CreateBoxCollider() {
  auto* box = gameObject().GetComponent<BoxCollider>();
  if (!box) box = gameObject().AddComponent<BoxCollider>();
  box->SetSize(dimensions);
  // The tiles grow from the pivot along +y, so the box is moved up by half the length: 300 long
  // gives an offset of 150.
  box->SetOffset({0, dimensions.y * 0.5f});
}

void TextMesh::Fields(FieldVisitor& v) {
  v.Field("text", text);
  v.Field("color", color);
  v.Field("fontSize", fontSize);
  v.Field("align", align);
}

// ---------------------------------------------------------------- particles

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
// Bounds the live particles of one effect, since a long life at a high rate could pile up far more
// than one burst.
constexpr size_t kMaxLiveParticles = 20000;

void ParticleEffect::Awake() {
  // Mixing in the object's id gives effects on different objects different sequences, while the
  // same id repeats its own.
  rng_.Seed(0x9a71c1e5ULL ^ gameObject().id());
  // Written as !(rate <= max) so that NaN, which fails every such comparison, is caught as well.
  if (burstCount > kMaxParticleBurst || !(rate <= kMaxParticleRate)) {
    LogWarning("ParticleEffect on \"" + gameObject().name() + "\": burstCount " +
               std::to_string(burstCount) + " and rate " + std::to_string(rate) +
               " are capped at " + std::to_string(kMaxParticleBurst) + " and " +
               std::to_string(static_cast<int>(kMaxParticleRate)));
    burstCount = std::min(burstCount, kMaxParticleBurst);
    // NaN becomes 0, which leaves bursts only; a rate that is too high becomes the maximum.
    rate = rate <= kMaxParticleRate ? rate : std::isnan(rate) ? 0 : kMaxParticleRate;
  }
  if (playOnAwake) Play();
}

void ParticleEffect::Play() {
  playing_ = true;
  playTime_ = 0;
  emitted_ = 0;
  // On an inactive object the burst is skipped though playing_ is set. The cap is applied again
  // because burstCount is public and may have changed since Awake.
  if (gameObject().activeInHierarchy()) Emit(std::min(burstCount, kMaxParticleBurst));
}

void ParticleEffect::Stop() {
  playing_ = false;
}

// Drops the live particles too, so enabling the object again shows nothing until Play() is called
// or emission is otherwise started.
void ParticleEffect::OnDisable() {
  particles_.clear();
  playing_ = false;
}

void ParticleEffect::Emit(int count) {
  // Cuts the count to the room left: with 19990 alive, a request for 50 emits 10. The inner min
  // keeps the unsigned subtraction from wrapping, and a negative count becomes 0.
  count = static_cast<int>(std::min<size_t>(
      std::max(count, 0), kMaxLiveParticles - std::min(kMaxLiveParticles, particles_.size())));
  Vec3 origin = gameObject().position();
  float heading = gameObject().worldRotationZ();
  for (int i = 0; i < count; ++i) {
    // Subtracting 0.5 centres the cone on the heading: a spread of 90 and a Value() of 0.75 turn
    // the particle by 22.5 degrees.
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
    // A drag of 2 over 0.05 s keeps 0.9 of the velocity. The floor at 0 matters on a long frame:
    // 0.6 s would give -0.2 and send particles backwards.
    float keep = std::max(0.0f, 1 - drag * dt);
    p.velocity = p.velocity * keep;
    p.position.x += p.velocity.x * dt;
    p.position.y += p.velocity.y * dt;
  }
  // Comes before the early return, so particles already out finish their lives after Stop(). New
  // ones are emitted below and first move on the next Update.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
  if (!playing_) return;
  playTime_ += dt;
  if (rate > 0) {
    // The fraction is carried over so that low rates still emit: 30 per second at 0.016 s adds
    // 0.48 a frame, so the third frame reaches 1.44, emits one and keeps 0.44.
    emitted_ += std::min(rate, kMaxParticleRate) * dt;
    int whole = static_cast<int>(emitted_);
    emitted_ -= static_cast<float>(whole);
    Emit(whole);
  }
  // With a duration, emission ends when it has passed. Without one, a pure burst ends at its first
  // Update and a stream runs until Stop().
  if (duration > 0 ? playTime_ >= duration : rate <= 0) playing_ = false;
}

// ---------------------------------------------------------------- trail

void Trail::Fields(FieldVisitor& v) {
  v.Field("startWidth", startWidth);
  v.Field("endWidth", endWidth);
  v.Field("time", time);
  v.Field("color", color);
}

void Trail::Update() {
  double now = world().time().time;
  Vec3 at = gameObject().position();
  // A point is added only after a move of more than 0.5 units from the last one, so small jitter
  // doesn't fill the list.
  if (points_.empty() || Distance(points_.back().position, at) > 0.5f) points_.push_back({at, now});
  // The world's time never goes back, so the points are in the order they were born and
  // the ones that have faded are the oldest: only those are looked at, not the whole path.
  std::size_t faded = 0;
  while (faded < points_.size() && now - points_[faded].born > time) ++faded;
  // Removes the faded points in one erase, so the remaining ones are shifted once.
  if (faded > 0)
    points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(faded));
}

// ---------------------------------------------------------------- animator

void SpriteAnimator::Fields(FieldVisitor& v) {
  v.Field("clips", clips);
  v.Field("framesPerSecond", framesPerSecond, 0, kMaxFramesPerSecond);
  v.Field("defaultClip", defaultClip);
}

// The first clip whose name matches wins: "run:a,b" gives a and b for "run". Entries without a
// colon are passed over, and an unknown name gives an empty list.
std::vector<std::string> SpriteAnimator::FramesOf(const std::string& clip) const {
  for (auto& c : clips) {
    auto colon = c.find(':');
    if (colon == std::string::npos || c.substr(0, colon) != clip) continue;
    std::vector<std::string> frames;
    std::stringstream ss(c.substr(colon + 1));
    std::string f;
    while (std::getline(ss, f, ',')) frames.push_back(f);
    return frames;
  }
  return {};
}

void SpriteAnimator::Play(const std::string& clip) {
  std::string name = clip.empty() ? (current_.empty() ? defaultClip : current_) : clip;
  if (name.empty() && !clips.empty()) name = clips.front().substr(0, clips.front().find(':'));
  current_ = name;
  playing_ = true;
}

void SpriteAnimator::Stop() {
  playing_ = false;
}

void SpriteAnimator::Update() {
  // Stopping freezes the clock and leaves the last picture on the sprite.
  if (!playing_) return;
  clock_ += deltaTime();
  auto frames = FramesOf(current_);
  // Also guards the modulo below against a division by zero.
  if (frames.empty()) return;
  size_t index = static_cast<size_t>(clock_ * framesPerSecond) % frames.size();
  if (auto* sprite = gameObject().GetComponent<Sprite>()) sprite->SetPicture(frames[index]);
}

// Components declared in other headers, such as BoxCollider and FadeFollow, are registered here
// too.
void RegisterPlatformComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<UiLayer>();
  r.Register<Sprite>();
  r.Register<ClippedSprite>();
  r.Register<TiledSprite>();
  r.Register<TextMesh>();
  r.Register<ParticleEffect>();
  r.Register<Trail>();
  r.Register<SpriteAnimator>();
  r.Register<Camera>();
  r.Register<BoxCollider>();
  r.Register<Button>();
  r.Register<ScrollArea>();
  r.Register<LayoutContainer>();
  r.Register<FadeFollow>();
}

}  // namespace zb
