/*
 * Turns key presses into the calls and list moves that taps would make. Topmost serves both
 * halves: Escape acts on the closer it returns, while the arrows work only when it returns null.
 */
#include "menu/menu_keys.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace zb {

const MenuKeys::Closer* MenuKeys::Topmost() const {
  const Closer* best = nullptr;
  float bestZ = 0;
  for (const Closer& c : closers) {
    GameObject* panel = c.panel.get();
    if (!panel || !panel->activeInHierarchy()) continue;
    const float z = panel->position().z;
    // The comparison is strict, so of two panels at the same z the earlier in closers wins.
    if (!best || z < bestZ) {
      best = &c;
      bestZ = z;
    }
  }
  return best;
}

void MenuKeys::Update() {
  const Input& in = input();
  if (in.GetKeyDown(Key::Escape)) {
    if (const Closer* c = Topmost())
      if (GameObject* target = c->target.get())
        for (auto& component : target->components())
          if (component->CallMethod(c->handler)) break;
    // Returns even with nothing open, so an arrow pressed in the same frame as Escape is ignored.
    return;
  }
  // Up and Down pressed together cancel out to 0.
  const int step = (in.GetKeyDown(Key::Down) ? 1 : 0) - (in.GetKeyDown(Key::Up) ? 1 : 0);
  ScrollArea* area = scrollArea.get();
  if (step == 0 || !area || Topmost()) return;
  GameObject* content = area->content.get();
  if (!content) return;
  // The content's local y that brings card k to cardRestY is base + k * cardLength.
  const float parentY = content->parent() ? content->parent()->position().y : 0;
  const float base = cardRestY - parentY;
  // With base 100, card length 500 and a local y of 1130, 1030 / 500 = 2.06 rounds to card 2. Down
  // makes it 3 and y 1600, so a list resting between cards snaps onto one.
  const float k = std::round((content->localPosition().y - base) / cardLength) + step;
  const float y = std::clamp(base + k * cardLength, area->restY(), area->maxY());
  Vec3 local = content->localPosition();
  content->SetLocalPosition({local.x, y, local.z});
}

}  // namespace zb
