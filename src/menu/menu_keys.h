#pragma once
// MenuKeys: the menu's keys. Escape closes the topmost open panel, page or pop-up the way
// its close button does (its handler plays the click); Up and Down scroll the level list
// by one card when nothing covers it; Enter or Space taps the card they brought to the middle
// (it plays, buys or offers a video for its level, or opens the rate link).
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class Button;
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
  // The button of the card that stands at cardRestY (within half a card), or null.
  Button* ChosenCardButton(const GameObject& content) const;
  void Update() override;
};

}  // namespace zb
