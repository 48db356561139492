#pragma once
// Drawable components. They hold what to draw; the render backend draws every active
// one each frame, by z (larger z farther), then creation order. Objects below an object
// carrying UiLayer are drawn in screen space on top of the world.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/random.h"

namespace zb {

// Marks a subtree as the screen-space layer (design units, origin at the centre, y up).
class UiLayer : public Component {
  ZB_COMPONENT(UiLayer)
 public:
  bool background = false;  // drawn behind the world (full-screen backgrounds) instead of on top
  void Fields(FieldVisitor& v) override { v.Field("background", background); }
};

// A picture from the sprite collection (assets/sprites/NAME.svg), centred on the object.
class Sprite : public Component {
  ZB_COMPONENT(Sprite)
 public:
  std::string picture;  // sprite name; empty draws nothing
  Color color{};        // components above 1 draw as 1
  Vec2 size{100, 100};  // local units at sprite scale 1
  Vec3 spriteScale{1, 1, 1};
  Vec2 offset{};  // centre relative to the pivot, local units

  const std::string& pictureName() const { return picture; }
  void SetPicture(std::string name) { picture = std::move(name); }
  void SetColor(Color c) { color = c; }
  void SetSpriteScale(Vec3 s) { spriteScale = s; }
  void Fields(FieldVisitor& v) override;
};

// A sprite drawn only up to its top-right clip corner (unit coordinates of its own
// rectangle): a bar at (0.25, 1) shows its left quarter, at (1, 0.5) its lower half.
class ClippedSprite : public Sprite {
  ZB_COMPONENT(ClippedSprite)
 public:
  Vec2 clipTopRight{1, 1};
  void SetClip(Vec2 topRight) { clipTopRight = topRight; }
  void Fields(FieldVisitor& v) override;
};

// A picture repeated along its length. The rectangle grows from the pivot along local +y:
// `dimensions` is (width, length) in local units; one tile covers `tileLength` units.
class TiledSprite : public Sprite {
  ZB_COMPONENT(TiledSprite)
 public:
  // The largest width, length or tile length a template may give, world units.
  static constexpr float kMaxTiledSpan = 1e6f;
  Vec2 dimensions{100, 100};
  float tileLength = 100;  // 0: square tiles as wide as the sprite
  void SetDimensions(Vec2 d) { dimensions = d; }
  // Makes (or resizes) the object's box collider to cover the tiled rectangle.
  void CreateBoxCollider();
  void Fields(FieldVisitor& v) override;
};

enum class TextAlign { Center = 0, Left = 1, Right = 2 };

// A line of text (DejaVu Sans Bold), centred (or aligned) on the object.
class TextMesh : public Component {
  ZB_COMPONENT(TextMesh)
 public:
  std::string text;
  Color color{};
  float fontSize = 40;  // design pixels at scale 1
  int align = 0;        // TextAlign
  void SetText(std::string t) { text = std::move(t); }
  void SetColor(Color c) { color = c; }
  void Fields(FieldVisitor& v) override;
};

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

// A fading path behind a moving object: widest (startWidth) at the object, narrowing
// to endWidth and fading out over `time` seconds.
class Trail : public Component {
  ZB_COMPONENT(Trail)
 public:
  float startWidth = 20;
  float endWidth = 0;
  float time = 0.3f;
  Color color{1, 1, 1, 0.8f};
  void SetStartWidth(float w) { startWidth = w; }
  void Clear() { points_.clear(); }

  struct Point {
    Vec3 position;
    double born;
  };
  const std::vector<Point>& points() const { return points_; }

  void OnEnable() override { points_.clear(); }
  void Update() override;
  void Fields(FieldVisitor& v) override;

 private:
  std::vector<Point> points_;
};

// Named frame sequences for the Sprite on the same object. A clip is written
// "name:picture1,picture2,..." and plays at `framesPerSecond`, looping.
class SpriteAnimator : public Component {
  ZB_COMPONENT(SpriteAnimator)
 public:
  std::vector<std::string> clips;
  static constexpr float kMaxFramesPerSecond = 1000;
  float framesPerSecond = 12;  // 0 ... kMaxFramesPerSecond
  std::string defaultClip;

  void Play(const std::string& clip = {});
  void Stop();
  bool isPlaying() const { return playing_; }
  const std::string& currentClip() const { return current_; }

  void Update() override;
  void Fields(FieldVisitor& v) override;

 private:
  std::vector<std::string> FramesOf(const std::string& clip) const;
  std::string current_;
  bool playing_ = false;
  float clock_ = 0;
};

// The world camera: the view is centred on the object's world position and rolled by
// its world rotation about z; `zoom` is world units per design unit.
class Camera : public Component {
  ZB_COMPONENT(Camera)
 public:
  float zoom = 1;
  Color background{0.02f, 0.02f, 0.06f, 1};
  void Fields(FieldVisitor& v) override {
    v.Field("zoom", zoom);
    v.Field("background", background);
  }
};

// Registers every platform component type with the template registry (idempotent).
void RegisterPlatformComponents();

}  // namespace zb
