#pragma once
// KeysPage: the comfort page's page of the player's own keys (data/comfort.h, key slots):
// the tap on up to two keys or gamepad buttons, the pause on two, the restart on one. A
// press on a slot's row says "press a key" and takes the next key or button pressed (which
// then does nothing else); one that another slot uses is refused with a line saying so.
// "DEFAULT KEYS" puts every slot back. Each choice is stored at once and binds the input.
#include <array>

#include "platform/component.h"
#include "platform/ref.h"
#include "platform/text_mesh.h"

namespace zb {

class KeysPage : public Component {
  ZB_COMPONENT(KeysPage)
 public:
  static constexpr int kSlots = 5;
  std::array<Ref<TextMesh>, kSlots> txtSlots;  // scene: each slot's keys, in slot order
  Ref<TextMesh> txtNote;                       // scene: the line under the rows

  // Registers "ButtonKeySlot0" to "ButtonKeySlot4", "ButtonDefaultKeys", "ButtonKeysHide".
  KeysPage();
  // Shows the page with every slot from the store (no click: the opener clicks).
  void Show();
  void ButtonKeysHide();
  // The slot waiting for its key, or -1.
  int listening() const { return listening_; }

  void Update() override;

 private:
  void Listen(int slot);
  void LoadKeys();
  int listening_ = -1;
};

// The comfort page's way to the keys page: its "ButtonKeys" handler clicks and shows it.
class KeysLink : public Component {
  ZB_COMPONENT(KeysLink)
 public:
  Ref<KeysPage> page;  // scene
  KeysLink();
};

}  // namespace zb
