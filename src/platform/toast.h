#pragma once
// A toast: one short line on a strip high on the screen, below a menu's header, over everything,
// for a few seconds (a link that could not be opened). It belongs to the scene that shows
// it, and goes with it.
#include <string>

#include "platform/component.h"

namespace zb {

class GameObject;
class World;

class Toast : public Component {
  ZB_COMPONENT(Toast)
 public:
  float secondsLeft = 3;
  void Update() override;
};

// The object of the toast shown (under a UI layer of its own), after any earlier toast was
// taken away.
GameObject* ShowToast(World& world, const std::string& text, float seconds = 3);

inline constexpr const char* kToastObject = "Toast";

}  // namespace zb
