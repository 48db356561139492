/*
 * Records the alphas of a whole object tree once, then scales them by a share that grows from 0 to
 * 1 after each enabling.
 */
#include "play/calm_reveal.h"

#include <algorithm>

#include "platform/game_object.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {

// Children are visited even when their parent has neither sprite nor text.
void CalmReveal::Collect(GameObject& o) {
  Part part;
  part.sprite = o.GetComponent<Sprite>();
  part.text = o.GetComponent<TextMesh>();
  if (part.sprite) part.spriteAlpha = part.sprite->color.a;
  if (part.text) part.textAlpha = part.text->color.a;
  if (part.sprite || part.text) parts_.push_back(part);
  for (int i = 0; i < o.childCount(); ++i) Collect(*o.GetChild(i));
}

void CalmReveal::OnEnable() {
  // The parts' own alphas are taken once, the first time: later they are mid-fade.
  if (!collected_) {
    Collect(gameObject());
    collected_ = true;
  }
  shown_ = 0;
  Show(0);
}

void CalmReveal::Update() {
  if (shown_ >= 1) return;
  // With 0.6 seconds and a 0.03 s frame the share grows by 0.05; zero seconds or less finishes at
  // once, without dividing.
  shown_ = seconds > 0 ? std::min(1.0f, shown_ + deltaTime() / seconds) : 1.0f;
  Show(shown_);
}

// Scales the recorded alpha, not the current one, so repeated calls do not compound.
void CalmReveal::Show(float share) {
  for (const Part& p : parts_) {
    if (Sprite* s = p.sprite.get())
      s->SetColor({s->color.r, s->color.g, s->color.b, p.spriteAlpha * share});
    if (TextMesh* t = p.text.get())
      t->SetColor({t->color.r, t->color.g, t->color.b, p.textAlpha * share});
  }
}

}  // namespace zb
