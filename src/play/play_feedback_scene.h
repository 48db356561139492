#pragma once
// Ready-made pieces of the play scene for the feedback and the looks: the verdict text, the
// two-sprite background and the pool of flying dots. The play scene's builder calls them;
// each returns the component the ball or the scene wires.
#include <vector>

#include "platform/math.h"

namespace zb {

class World;
class GameObject;
class StatusTap;
class BgConvert;

// The verdict text, under `hud` (an object below a UiLayer, in design units): an object
// "StatusTap" at (0, 330), in the upper third of the screen above the ball, with an empty
// TextMesh (large, white-cyan) and the StatusTap that pops it.
StatusTap* BuildVerdictText(World& world, GameObject* hud);

// The background: a root "Background" drawn behind the world (UiLayer background), holding
// "BgBack" (the back sprite) and in front of it "BgFront" (the front sprite with BgConvert, its
// sprBack wired), both full-screen (720 x 1280 design units) showing picture "1".
BgConvert* BuildBackground(World& world);

// `count` flying dots under `parent` (null: roots), in world space at depth z: each an
// object "DotFly<i>" with a "dot_fly" sprite and DotFly, its first child "Trail" carrying
// the trail. The dots are set up (trail found) and then switched off, ready for launch.
std::vector<GameObject*> BuildDotFlyPool(World& world, int count, GameObject* parent, float z);

}  // namespace zb
