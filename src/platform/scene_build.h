#pragma once
// Small steps for scenes built in code: an object at a local position, a sprite or a line of
// text on it. The World owns what they make; the pointers stay valid while the object lives.
// A button: AddButton (platform/ui.h).
#include <string>

#include "platform/math.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {

class GameObject;
class World;

// A new object under `parent` (null: a root) at `local`, in the parent's units.
GameObject* MakeObject(World& world, const std::string& name, GameObject* parent, Vec3 local = {});

// A sprite of `size` showing `picture`, tinted `color`.
Sprite* AddSprite(GameObject* o, const std::string& picture, Vec2 size, Color color = {1, 1, 1, 1});

// A line of `text` at `fontSize`, tinted `color`, aligned on the object.
TextMesh* AddText(GameObject* o, const std::string& text, float fontSize,
                  Color color = {1, 1, 1, 1}, TextAlign align = TextAlign::Center);

}  // namespace zb
