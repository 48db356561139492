#pragma once
// The play scene "Gameplay": the ball with its trigger and the character's folder, the
// following camera with the progress bar, its marker and the three stars riding on it (so
// that flying dots streak to a world position), the pools of bursts and dots, the
// cross-fading background, the verdict text, the two loading overlays with the loading bar,
// and the end screen. Every object is wired here before the scene's components wake.
#include "platform/component.h"
#include "platform/ref.h"
#include "platform/sprites.h"

namespace zb {

class World;

// Scene object names, for tests and tools.
inline constexpr const char* kPlayBallObject = "Player";
inline constexpr const char* kPlayManagerObject = "GAMEPLAYMANAGER";
inline constexpr const char* kPlayCameraObject = "Main Camera";

// Pools of the scene: bursts of each kind and flying dots.
inline constexpr int kBurstPoolSize = 4;
inline constexpr int kDotPoolSize = 8;

void BuildGameplayScene(World& world);

// Shows the pictures the game draws only later (the other backgrounds, the end screen's),
// one a frame, hidden behind the loading overlay, so that a window renderer prepares each
// at its size while the level loads instead of in the middle of a game. Each child of its
// object is one picture, switched off in the scene; each is on for two frames.
class PictureWarmer : public Component {
  ZB_COMPONENT(PictureWarmer)
 public:
  void Update() override;

 private:
  int next_ = 0;
};

// Keeps the alpha of its object's sprite or text at `source`'s alpha (times its own base
// alpha), so the parts of an overlay fade with the overlay.
class AlphaFollow : public Component {
  ZB_COMPONENT(AlphaFollow)
 public:
  Ref<Sprite> source;
  float baseAlpha = 1;
  void Update() override;

 private:
  bool looked_ = false;
  Ref<Sprite> sprite_;
  Ref<TextMesh> text_;
};

}  // namespace zb
