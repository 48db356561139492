#include "play/status_tap.h"

#include "data/comfort.h"
#include "platform/game_object.h"
#include "platform/self_reference.h"

namespace zb {

Ref<StatusTap> StatusTap::ins;

void StatusTap::Awake() {
  RecordIfEmpty(ins, this);
  // In Awake: the ball may judge a tap before this component's Start. A pop is a sudden
  // change of brightness too: low flash leaves it out as well.
  reducedMotion = Comfort::ReducedMotion(world()) || Comfort::LowFlash(world());
}

void StatusTap::Start() {
  sttTap = gameObject().GetComponent<TextMesh>();
  fScale = 1;
}

void StatusTap::ShakeTap(const std::string& text) {
  // The ball may judge a tap in the frame before this component's Start has run.
  if (!sttTap) sttTap = gameObject().GetComponent<TextMesh>();
  if (TextMesh* t = sttTap.get()) t->SetText(text);
  if (reducedMotion) return;
  fScale = 1.5f;
  SetScale(1.5f);
}

void StatusTap::Update() {
  // 32-bit steps: ten steps of 0.05 leave a hair above 1, so an eleventh step shows 0.95 for
  // one frame before the reset.
  if (fScale > 1) {
    fScale -= 0.05f;
    SetScale(fScale);
  } else {
    fScale = 1;
    SetScale(1);
  }
}

void StatusTap::SetScale(float s) {
  gameObject().SetLocalScale({s, s, s});
}

}  // namespace zb
