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

Button* MenuKeys::ChosenCardButton(const GameObject& content) const {
  for (int i = 0; i < content.childCount(); ++i) {
    GameObject* card = content.GetChild(i);
    if (!card || !card->activeInHierarchy()) continue;
    if (std::abs(card->position().y - cardRestY) >= cardLength / 2) continue;
    // The card's own button sits on a direct child (the picture that scales); a player's
    // song's remove x lies deeper and is not the card's tap.
    for (int j = 0; j < card->childCount(); ++j)
      if (GameObject* part = card->GetChild(j))
        if (auto* button = part->GetComponent<Button>()) return button;
  }
  return nullptr;
}

void MenuKeys::Update() {
  const Input& in = input();
  if (in.GetKeyDown(Key::Escape)) {
    if (const Closer* c = Topmost())
      if (GameObject* target = c->target.get())
        for (auto& component : target->components())
          if (component->CallMethod(c->handler)) break;
    return;
  }
  ScrollArea* area = scrollArea.get();
  GameObject* content = area ? area->content.get() : nullptr;
  if (!content || Topmost()) return;
  if (in.GetKeyDown(Key::Enter) || in.GetKeyDown(Key::Space)) {
    if (Button* button = ChosenCardButton(*content)) button->Click();
    return;
  }
  const int step = (in.GetKeyDown(Key::Down) ? 1 : 0) - (in.GetKeyDown(Key::Up) ? 1 : 0);
  if (step == 0) return;
  // The content's local y that brings card k to cardRestY is base + k * cardLength.
  const float parentY = content->parent() ? content->parent()->position().y : 0;
  const float base = cardRestY - parentY;
  const float k = std::round((content->localPosition().y - base) / cardLength) + step;
  const float y = std::clamp(base + k * cardLength, area->restY(), area->maxY());
  Vec3 local = content->localPosition();
  content->SetLocalPosition({local.x, y, local.z});
}

}  // namespace zb
