#pragma once
// MenuKeys: the menu's keys. Escape closes the topmost open panel, page or pop-up the way
// its close button does (its handler plays the click); Up and Down scroll the level list
// by one card when nothing covers it.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class GameObject;
class ScrollArea;

class MenuKeys : public Component {
  ZB_COMPONENT(MenuKeys)
 public:
  struct Closer {
    Ref<GameObject> panel;   // closed while active in the hierarchy
    Ref<GameObject> target;  // the object whose component has the close handler
    std::string handler;
  };
  // The topmost one is the active panel with the smallest world z (drawn in front).
  std::vector<Closer> closers;
  Ref<ScrollArea> scrollArea;
  float cardLength = 500;  // content units between two cards
  float cardRestY = 100;   // the world y a card is brought to

  // The topmost open panel's closer, or null when none is open.
  const Closer* Topmost() const;
  void Update() override;
};

}  // namespace zb
