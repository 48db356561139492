#pragma once
// The play scene "Gameplay": the ball with its trigger and the character's folder, the
// following camera with the progress bar, its marker and the three stars riding on it (so
// that flying dots streak to a world position), the pools of bursts and dots, the
// cross-fading background, the verdict text, the two loading overlays with the loading bar,
// and the end screen. Every object is wired here before the scene's components wake.
#include <span>

#include "platform/camera.h"
#include "platform/component.h"
#include "platform/math.h"
#include "platform/ref.h"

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

// The pictures the loading cover shows from the scene's first frame, at their size in design
// units: a host can have them rasterised long before, so that the cover's first frame only
// uploads them.
struct CoverPicture {
  const char* picture;
  Vec2 size;
};
std::span<const CoverPicture> PlayCoverPictures();

}  // namespace zb
