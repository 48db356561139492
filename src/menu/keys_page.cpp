/*
 * Lets one row at a time wait for a key and stores what arrives. Listen asks the input for its
 * next code and keeps the slot's index in listening_; Update then polls each frame until the code
 * is non-zero, hands it to Comfort::StoreCode and redraws the rows through LoadKeys. The capture
 * and listening_ go together: resetting the keys or hiding the page cancels the one and sets the
 * other to -1.
 */
#include "menu/keys_page.h"

#include <string>

#include "data/comfort.h"
#include "menu/menu_calls.h"
#include "platform/game_object.h"
#include "platform/world.h"

namespace zb {

KeysPage::KeysPage() {
  for (int i = 0; i < kSlots; ++i)
    RegisterMethod("ButtonKeySlot" + std::to_string(i), [this, i] { Listen(i); });
  RegisterMethod("ButtonDefaultKeys", [this] {
    PlayClick();
    // Without this the input would still hold back the next key for a row that no longer waits.
    world().mutableInput().CancelCapture();
    listening_ = -1;
    Comfort::DefaultKeys(world());
    LoadKeys();
  });
  RegisterMethod("ButtonKeysHide", [this] { ButtonKeysHide(); });
}

void KeysPage::LoadKeys() {
  for (int i = 0; i < kSlots; ++i)
    if (TextMesh* t = txtSlots[static_cast<size_t>(i)].get())
      t->SetText(Comfort::CodesText(Comfort::kKeySlots[static_cast<size_t>(i)]));
  if (TextMesh* note = txtNote.get()) note->SetText("tap a row, then press a key or a button");
}

void KeysPage::Show() {
  LoadKeys();
  gameObject().SetActive(true);
}

void KeysPage::ButtonKeysHide() {
  PlayClick();
  world().mutableInput().CancelCapture();
  listening_ = -1;
  gameObject().SetActive(false);
}

void KeysPage::Listen(int slot) {
  PlayClick();
  LoadKeys();  // a slot listened for before shows its keys again
  listening_ = slot;
  world().mutableInput().CaptureNextCode();
  if (TextMesh* t = txtSlots[static_cast<size_t>(slot)].get()) t->SetText("press a key");
}

void KeysPage::Update() {
  if (listening_ < 0) return;
  const RawCode code = world().input().captured();
  if (code == 0) return;
  const Comfort::KeySlot& slot = Comfort::kKeySlots[static_cast<size_t>(listening_)];
  listening_ = -1;
  const Comfort::KeySlot* taken = nullptr;
  const bool stored = Comfort::StoreCode(world(), slot, code, &taken);
  PlayClick();
  // LoadKeys also rewrites the note, so the refusal below has to come after it.
  LoadKeys();
  if (!stored && taken)
    if (TextMesh* note = txtNote.get())
      note->SetText(RawCodeName(code) + " is taken: " + taken->title);
}

KeysLink::KeysLink() {
  RegisterMethod("ButtonKeys", [this] {
    PlayClick();
    if (KeysPage* p = page.get()) p->Show();
  });
}

}  // namespace zb
