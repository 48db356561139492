/*
 * Turns judged taps, a win or a death into pictures and sounds, skipping whatever the scene left
 * unwired. ShowTap fans a tap out to the flying dot, the error bar, the verdict text, a burst and
 * the progress display. Bursts and dots come from pools used in rotation. Progress adds up in
 * runBar and in the marker's own position until ShowWin sets both displays to their ends.
 */
#include "play/ball_effects.h"

#include <string>

#include "audio/audio_manager.h"
#include "play/dot_fly.h"
#include "play/hit_error_bar.h"
#include "play/status_tap.h"
#include "play/tap_judge.h"

namespace zb {
namespace {

constexpr Color kLit{1, 1, 1, 1};

// The verdict as the verdict text shows it.
const char* VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::Perfect:
      return "PERFECT";
    case Verdict::Great:
      return "GREAT";
    case Verdict::Good:
      return "GOOD";
    case Verdict::Miss:
      break;
  }
  return "";
}

// The verdict as the palette orders its colours: 0 PERFECT, 1 GREAT, 2 GOOD.
int VerdictIndex(Verdict verdict) {
  switch (verdict) {
    case Verdict::Perfect:
      return 0;
    case Verdict::Great:
      return 1;
    case Verdict::Good:
      return 2;
    case Verdict::Miss:
      break;
  }
  // Miss has no palette entry; ShowTap filters it out before asking for an index or a word.
  return -1;
}

// The object is switched on and moved before its effect is stopped and replayed there.
void PlayAt(ParticleEffect* effect, Vec3 position) {
  if (!effect) return;
  effect->gameObject().SetActive(true);
  effect->gameObject().SetPosition(position);
  effect->Stop();
  effect->Play();
}

}  // namespace

// A judged Miss shows no verdict text, but still sends a dot, marks the bar, bursts from the
// default pool and moves the progress on. The background burst depends on its own flag, so even an
// unjudged tap can bring it.
void BallEffects::ShowTap(const JudgedTap& tap, Vec3 ball, int32_t numNodeAll) {
  if (tap.judged) {
    SpawnDotFly(tap.corner);
    if (HitErrorBar* bar = hitErrorBar.get()) bar->MarkTap(tap.signedDistance);
    if (StatusTap* status = statusTap.get(); status && tap.verdict != Verdict::Miss) {
      status->ColourVerdict(VerdictIndex(tap.verdict));
      status->ShakeTap(VerdictWord(tap.verdict) + (" x" + std::to_string(tap.count)));
    }
    // Just in front of the track.
    const Vec3 burstAt{tap.corner.x, tap.corner.y, tap.corner.z - 1};
    if (tap.verdict == Verdict::Perfect)
      ShakeTapPer(burstAt, tap.starTap);
    else
      ShakeTapDefault(burstAt, tap.starTap);
    DotMoving(numNodeAll, tap.starLit);
  }
  if (tap.nextBackground) NextBG(ball);
}

// Must run once per judged tap, since each call adds a share. With 60 nodes the marker climbs 5
// units and the bar gains 1/60; 30 taps make 150 units and half a bar. A count of zero or less
// returns before the division.
void BallEffects::DotMoving(int32_t numNodeAll, int32_t starLit) {
  if (numNodeAll <= 0) return;
  const float n = static_cast<float>(numNodeAll);
  if (GameObject* marker = DotMove.get()) {
    Vec3 p = marker->localPosition();
    p.y += 300.0f / n;
    marker->SetLocalPosition(p);
  }
  runBar += 1.0f / n;
  if (ClippedSprite* bar = TimeLineOn.get()) bar->SetClip({1, runBar});
  // Other values of starLit pick an empty reference, so no star changes.
  if (Sprite* s = (starLit == 1 ? sprStarOne : starLit == 2 ? sprStarTwo : Ref<Sprite>()).get())
    s->SetColor(kLit);
}

void BallEffects::NextBG(Vec3 ball) {
  if (ParticleEffect* effect = EffNextBG.get()) {
    effect->gameObject().SetPosition({ball.x, ball.y, ball.z - 10});
    effect->Stop();
    effect->Play();
  }
}

// `index` is the caller's own field, so the two pools rotate independently; a star tap leaves it
// where it was.
void BallEffects::Burst(std::vector<Ref<ParticleEffect>>& pool, int32_t& index, Vec3 position,
                        bool starTap) {
  if (starTap) {
    if (ParticleEffect* star = TapStar.get()) {
      star->gameObject().SetPosition(position);
      star->Play();
    }
    return;
  }
  if (pool.empty()) return;
  if (index < 0 || static_cast<size_t>(index) >= pool.size()) index = 0;
  if (ParticleEffect* effect = pool[static_cast<size_t>(index)].get()) {
    effect->gameObject().SetPosition(position);
    effect->Play();
  }
  // Three slots go 0, 1, 2, 0, and an empty slot is stepped over like a full one. The empty-pool
  // return above also keeps the unsigned size() - 1 from wrapping.
  index = (static_cast<size_t>(index) < pool.size() - 1) ? index + 1 : 0;
}

void BallEffects::ShakeTapPer(Vec3 position, bool starTap) {
  Burst(listEffTapPer, idEffPer, position, starTap);
}

void BallEffects::ShakeTapDefault(Vec3 position, bool starTap) {
  Burst(listEffTapDefault, idEffDefault, position, starTap);
}

// Rotates like Burst; the dot is placed before it is switched on and its flight started.
void BallEffects::SpawnDotFly(Vec3 position) {
  if (listDotFly.empty()) return;
  if (idDotFly < 0 || static_cast<size_t>(idDotFly) >= listDotFly.size()) idDotFly = 0;
  if (GameObject* dot = listDotFly[static_cast<size_t>(idDotFly)].get()) {
    dot->SetPosition(position);
    dot->SetActive(true);
    if (DotFly* fly = dot->GetComponent<DotFly>()) fly->FlyNow();
  }
  idDotFly = (static_cast<size_t>(idDotFly) < listDotFly.size() - 1) ? idDotFly + 1 : 0;
}

// Sets the ends outright, so rounding in the repeated 1 / n steps does not show.
void BallEffects::ShowWin() {
  if (Sprite* s = sprStarThree.get()) s->SetColor(kLit);
  if (GameObject* marker = DotMove.get()) {
    Vec3 p = marker->localPosition();
    marker->SetLocalPosition({p.x, 150, p.z});
  }
  if (ClippedSprite* bar = TimeLineOn.get()) bar->SetClip({1, 1});
}

void BallEffects::BurstWin(Vec3 at) {
  PlayAt(EffParWin.get(), at);
}

void BallEffects::SoundWin() {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipWin();
}

void BallEffects::BurstDie(Vec3 at) {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipDie();
  PlayAt(EffParDie.get(), at);
}

}  // namespace zb
