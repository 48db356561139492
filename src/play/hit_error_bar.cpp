/*
 * Turns a tap's position into a signed error and shows it as a fading mark from a fixed pool.
 * SignedDistance gives the error, MarkTap drops it while the bar is hidden, and Mark places and
 * colours one pooled sprite, which Update then fades and hides. Mark and Update share ages_,
 * matched to marks by index, while next_ walks the pool as a ring. Awake takes the palette that
 * Mark colours with.
 */
#include "play/hit_error_bar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/comfort.h"
#include "data/data_manager.h"
#include "platform/game_object.h"
#include "play/play_state.h"

namespace zb {

namespace {

// A zone is drawn at a little under full strength, so that a mark of its colour, with its
// dark edge, stands out on it.
constexpr float kZoneAlpha = 0.8f;

// Older marks lie behind the newest one.
constexpr float kMarkZ = -1;
constexpr float kNewestMarkZ = -1.5f;

}  // namespace

float HitErrorBar::SignedDistance(Vec3 ball, Vec3 corner, int heading) {
  const float radians = static_cast<float>(heading) * std::numbers::pi_v<float> / 180;
  // A heading faces (-sin h, cos h) (the motion rule).
  const Vec2 facing{-std::sin(radians), std::cos(radians)};
  // The projection on the facing decides only the sign; the size is the full distance, sideways
  // error included. Heading 90 faces (-1, 0), so a ball at x 110 before a corner at x 100 has
  // along -10 and gives -10, early.
  const float along = (ball.x - corner.x) * facing.x + (ball.y - corner.y) * facing.y;
  // The corner borrows the ball's z, so a difference in depth adds nothing.
  const float distance = Distance(ball, {corner.x, corner.y, ball.z});
  return along < 0 ? -distance : distance;
}

bool HitErrorBar::shown() const {
  return gameObject().activeInHierarchy();
}

void HitErrorBar::MarkTap(float signedDistance) {
  if (shown()) Mark(signedDistance);
}

void HitErrorBar::Awake() {
  ages_.assign(marks.size(), kFadeSeconds);
  palette = Comfort::PaletteFor(world());
  const PaletteLook& look = LookOf(palette);
  for (size_t i = 0; i < zones.size(); ++i)
    if (Sprite* zone = zones[i].get()) {
      Color c = look.verdictPlate[i];
      c.a = kZoneAlpha;
      zone->SetColor(c);
    }
  for (const Ref<Sprite>& mark : marks)
    if (Sprite* m = mark.get()) m->gameObject().SetActive(false);
  if (DATAMANAGER::getData(DATAMANAGER::KeyHitErrorOff) != 0) gameObject().SetActive(false);
}

float HitErrorBar::MarkX(float signedDistance) const {
  // With halfWidth 180, a distance of -15 lands at x -60, and 60 is clamped to 45 and lands at
  // 180.
  const float limit = Judge::kGood;
  return std::clamp(signedDistance, -limit, limit) / limit * halfWidth;
}

Color HitErrorBar::MarkColor(float signedDistance, Palette palette) {
  const PaletteLook& look = LookOf(palette);
  // The limits are inclusive as in Judge::Of, so mark and verdict agree: 30 is GREAT, 30.5 is
  // GOOD.
  const float d = std::fabs(signedDistance);
  if (d <= Judge::kPerfect) return look.verdictPlate[0];
  if (d <= Judge::kGreat) return look.verdictPlate[1];
  if (d <= Judge::kGood) return look.verdictPlate[2];
  return look.beyondGood;
}

void HitErrorBar::Mark(float signedDistance) {
  // An empty pool would make the modulo at the end divide by zero.
  if (marks.empty()) return;
  if (ages_.size() != marks.size()) ages_.assign(marks.size(), kFadeSeconds);
  if (next_ >= marks.size()) next_ = 0;
  // All marks go back before the new one comes forward, so no earlier mark stays level with it.
  for (const Ref<Sprite>& other : marks)
    if (Sprite* o = other.get()) {
      const Vec3 at = o->gameObject().localPosition();
      o->gameObject().SetLocalPosition({at.x, at.y, kMarkZ});
    }
  if (Sprite* mark = marks[next_].get()) {
    GameObject& o = mark->gameObject();
    const Vec3 at = o.localPosition();
    o.SetLocalPosition({MarkX(signedDistance), at.y, kNewestMarkZ});
    o.SetActive(true);
    mark->SetColor(MarkColor(signedDistance, palette));
  }
  ages_[next_] = 0;
  next_ = (next_ + 1) % marks.size();
}

void HitErrorBar::Update() {
  const float dt = deltaTime();
  for (size_t i = 0; i < marks.size() && i < ages_.size(); ++i) {
    Sprite* mark = marks[i].get();
    if (!mark || !mark->gameObject().activeSelf()) continue;
    ages_[i] += dt;
    if (ages_[i] >= kFadeSeconds) {
      mark->gameObject().SetActive(false);  // gone: nothing left to draw
      continue;
    }
    // Bright at first, then an eased fade to nothing at kFadeSeconds.
    const float t = ages_[i] / kFadeSeconds;
    Color c = mark->color;
    // Squaring keeps the mark strong early on: halfway through the fade alpha is still 0.75.
    c.a = 1 - t * t;
    mark->SetColor(c);
  }
}

}  // namespace zb
