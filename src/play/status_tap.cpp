#include "play/status_tap.h"

#include <algorithm>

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
  palette = Comfort::PaletteFor(world());
  lowFlash = Comfort::LowFlash(world());
  if (Sprite* plate = sprPlate.get()) plate->gameObject().SetActive(false);
}

float StatusTap::PlateWidth(const std::string& text, float fontSize) {
  // DejaVu Sans Bold's capitals and digits advance at most about 0.8 of the size; a
  // space less. A little room either side keeps the words clear of the plate's round ends.
  constexpr float kAdvance = 0.8f, kRoom = 1.0f;
  return (kAdvance * static_cast<float>(text.size()) + kRoom) * fontSize;
}

void StatusTap::ColourVerdict(int verdict) {
  if (verdict < 0 || verdict > 2) return;
  const PaletteLook& look = LookOf(palette);
  const auto at = static_cast<size_t>(verdict);
  if (!sttTap) sttTap = gameObject().GetComponent<TextMesh>();
  Sprite* plate = sprPlate.get();
  const TextMesh* words = sttTap.get();
  plateTo_ = look.verdictPlate[at];
  wordsTo_ = look.verdictWords[at];
  // From what shows now: the first plate comes out of nothing.
  const bool shown = plate && plate->gameObject().activeSelf();
  plateFrom_ = shown ? plate->color : Color{plateTo_.r, plateTo_.g, plateTo_.b, 0};
  wordsFrom_ = shown && words ? words->color : wordsTo_;
  if (plate) plate->gameObject().SetActive(true);
  fade_ = lowFlash ? 0 : 1;
  fadingAway_ = false;
  ShowColours(fade_);
}

void StatusTap::ShowColours(float share) {
  auto mix = [share](Color a, Color b) {
    if (share >= 1) return b;
    return Color{a.r + (b.r - a.r) * share, a.g + (b.g - a.g) * share, a.b + (b.b - a.b) * share,
                 a.a + (b.a - a.a) * share};
  };
  if (Sprite* plate = sprPlate.get()) plate->SetColor(mix(plateFrom_, plateTo_));
  if (TextMesh* t = sttTap.get()) t->SetColor(mix(wordsFrom_, wordsTo_));
}

void StatusTap::Start() {
  sttTap = gameObject().GetComponent<TextMesh>();
  fScale = 1;
}

void StatusTap::ShakeTap(const std::string& text) {
  // The ball may judge a tap in the frame before this component's Start has run.
  if (!sttTap) sttTap = gameObject().GetComponent<TextMesh>();
  if (TextMesh* t = sttTap.get()) {
    t->SetText(text);
    // With low flash the plate keeps one width (that of "PERFECT x123"), so that a count
    // growing by a digit does not move its edge.
    if (Sprite* plate = sprPlate.get())
      plate->size.x = PlateWidth(lowFlash ? std::string(12, 'X') : text, t->fontSize);
  }
  if (reducedMotion) return;
  fScale = 1.5f;
  SetScale(1.5f);
}

void StatusTap::Clear() {
  if (!sttTap) sttTap = gameObject().GetComponent<TextMesh>();
  if (TextMesh* t = sttTap.get()) t->SetText("");
  if (Sprite* plate = sprPlate.get()) plate->gameObject().SetActive(false);
  fScale = 1;
  SetScale(1);
}

void StatusTap::FadeAway() {
  auto clear = [](Color c) { return Color{c.r, c.g, c.b, 0}; };
  const Sprite* plate = sprPlate.get();
  const TextMesh* words = sttTap.get();
  plateFrom_ = plate && plate->gameObject().activeSelf() ? plate->color : clear(plateTo_);
  wordsFrom_ = words ? words->color : wordsTo_;
  plateTo_ = clear(plateFrom_);
  wordsTo_ = clear(wordsFrom_);
  fade_ = 0;
  fadingAway_ = true;
}

void StatusTap::Update() {
  if (fadingAway_ && fade_ >= 1) {
    fadingAway_ = false;
    gameObject().SetActive(false);
    return;
  }
  if (fade_ < 1) {
    fade_ = std::min(1.0f, fade_ + deltaTime() / kCalmSeconds);
    ShowColours(fade_);
  }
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
