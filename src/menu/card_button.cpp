#include "menu/card_button.h"

#include "platform/game_object.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {
namespace {

// The word on a card's button picture (the pictures carry none), and where it sits: right
// of the icon that some pictures have at their left end (to x = -34 on a 200-wide button),
// short of the pill's rim (x = 88).
struct ButtonWord {
  const char* picture;
  const char* word;
  float x;
};
constexpr ButtonWord kButtonWords[] = {
    {"button_claim", "CLAIM", 0},
    {"button_claimed", "CLAIMED", 29},
    {"button_watch_ads", "WATCH", 24},
    {kAdsOffPicture, "ADS OFF", 29},
};

}  // namespace

void ShowButtonPicture(const Ref<Sprite>& s, const char* name) {
  Sprite* sprite = s.get();
  if (!sprite) return;
  sprite->SetPicture(name);
  GameObject* label = sprite->gameObject().FindChild(kButtonLabelObject);
  TextMesh* text = label ? label->GetComponent<TextMesh>() : nullptr;
  if (!text) return;
  const ButtonWord* word = nullptr;
  for (const ButtonWord& w : kButtonWords)
    if (sprite->pictureName() == w.picture) word = &w;
  text->SetText(word ? word->word : "");
  const Vec3 at = label->localPosition();
  label->SetLocalPosition({word ? word->x : 0, at.y, at.z});
}

}  // namespace zb
