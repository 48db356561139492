/*
 * Builds scene objects in code: MakeObject creates and places an object, then AddSprite or AddText
 * puts a component on it and returns it for further changes. The object passed to them must not be
 * null.
 */
#include "platform/scene_build.h"

#include "platform/game_object.h"
#include "platform/world.h"

namespace zb {

GameObject* MakeObject(World& world, const std::string& name, GameObject* parent, Vec3 local) {
  GameObject* o = world.CreateObject(name, parent);
  o->SetLocalPosition(local);
  return o;
}

Sprite* AddSprite(GameObject* o, const std::string& picture, Vec2 size, Color color) {
  auto* s = o->AddComponent<Sprite>();
  s->SetPicture(picture);
  s->size = size;
  s->SetColor(color);
  return s;
}

TextMesh* AddText(GameObject* o, const std::string& text, float fontSize, Color color,
                  TextAlign align) {
  auto* t = o->AddComponent<TextMesh>();
  t->SetText(text);
  t->fontSize = fontSize;
  t->SetColor(color);
  // The component stores the alignment as an int.
  t->align = static_cast<int>(align);
  return t;
}

}  // namespace zb
