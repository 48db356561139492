#pragma once
// BallEffects: what the player sees and hears of the ball's game. A judged tap shows its
// verdict (the verdict text, a mark on the hit-error bar, a burst at the corner, a dot that
// flies to the progress marker), moves the progress bar and lights the stars; every fifth
// tap bursts for the next background; victory and death have their bursts and sounds.
//
// It shows and plays only: what a tap counts for is the judge's (TapJudge), and the game's
// state is never written here. Fields marked "scene" are wired by the play scene.
#include <cstdint>
#include <vector>

#include "platform/game_object.h"
#include "platform/particle_effect.h"
#include "platform/ref.h"
#include "platform/sprite.h"

namespace zb {

class HitErrorBar;
class StatusTap;
struct JudgedTap;

class BallEffects {
 public:
  Ref<Sprite> sprStarOne, sprStarTwo, sprStarThree;    // scene: lit white (1, 1, 1, 1)
  std::vector<Ref<ParticleEffect>> listEffTapPer;      // scene: PERFECT bursts
  std::vector<Ref<ParticleEffect>> listEffTapDefault;  // scene: bursts of other verdicts
  std::vector<Ref<GameObject>> listDotFly;             // scene: flying dots (DotFly on each)
  Ref<ParticleEffect> TapStar;                         // scene: the burst of the star taps
  Ref<ParticleEffect> EffParWin, EffParDie;            // scene: victory and death bursts
  Ref<ParticleEffect> EffNextBG;                       // scene: burst at a background change
  // Scene: the progress marker beside the progress bar; the flying dots streak to it.
  Ref<GameObject> DotMove;
  Ref<ClippedSprite> TimeLineOn;  // scene: the progress bar fill (fills upward)
  Ref<StatusTap> statusTap;       // scene: the verdict text
  Ref<HitErrorBar> hitErrorBar;   // scene: the early-or-late bar under it
  int32_t idDotFly = 0, idEffPer = 0, idEffDefault = 0;  // the pools' next slots
  float runBar = 0;                                      // the progress bar's fill, 0 to 1

  // A tap as the judge found it, the ball standing at `ball`, on a map of `numNodeAll`
  // corner nodes.
  void ShowTap(const JudgedTap& tap, Vec3 ball, int32_t numNodeAll);

  // The steps of a judged tap, public for tests. A star tap bursts with the star burst
  // instead of its verdict's pool.
  void ShakeTapPer(Vec3 position, bool starTap);
  void ShakeTapDefault(Vec3 position, bool starTap);
  void SpawnDotFly(Vec3 position);
  // The marker climbs and the bar fills by one node's share; `starLit` (1, 2) lights a star.
  void DotMoving(int32_t numNodeAll, int32_t starLit);
  void NextBG(Vec3 ball);

  // Victory: the third star lit, the marker at the top and the bar full; later its burst at
  // `at`, and its sound once the song has stopped.
  void ShowWin();
  void BurstWin(Vec3 at);
  void SoundWin();
  // Death: its burst at `at` and its sound.
  void BurstDie(Vec3 at);

 private:
  void Burst(std::vector<Ref<ParticleEffect>>& pool, int32_t& index, Vec3 position, bool starTap);
};

}  // namespace zb
