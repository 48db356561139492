/*
 * Take works on the game's shared PlayState: NextNode finds the corner for countTap, the distance
 * to it becomes the verdict, and score, accuracy and star are updated before countTap moves on.
 * Without a corner only the count and the background request change.
 */
#include "play/tap_judge.h"

#include "data/info_data_level.h"
#include "platform/game_object.h"
#include "play/hit_error_bar.h"
#include "track/map_manager.h"
#include "track/motion_rule.h"

namespace zb {

char TapJudge::NextStep(const PlayState& game, const InfoDataLevel& level) {
  const std::string& line = level.strLine;
  if (game.countTap < 0 || static_cast<size_t>(game.countTap) >= line.size()) return 0;
  return line[static_cast<size_t>(game.countTap)];
}

bool TapJudge::NextNode(const PlayState& game, Vec3& node) {
  const MapManager* m2 = game.M2.get();
  const GameObject* conner = game.FolderConner.get();
  // numNodeAll counts the start tap, so with 10 the judged taps are 1 to 9, on children 0 to 8.
  if (!m2 || !conner || game.countTap < 1 || game.countTap >= m2->numNodeAll) return false;
  const GameObject* n = conner->GetChild(game.countTap - 1);
  if (!n) return false;
  node = n->position();
  return true;
}

bool TapJudge::IsStarTap(const PlayState& game, int32_t tap) {
  const MapManager* m2 = game.M2.get();
  // The thresholds are node indexes and tap k meets node k - 1, hence the + 1: threshold 4 belongs
  // to tap 5.
  return m2 && (tap == m2->numOneStar + 1 || tap == m2->numTwoStar + 1);
}

JudgedTap TapJudge::Take(PlayState& game, Vec3 ball, int heading, char step, float speed) {
  JudgedTap tap;
  tap.tap = game.countTap;
  Vec3 node;
  if (NextNode(game, node)) {
    tap.judged = true;
    // Taking the ball's depth keeps a z gap out of the distance.
    tap.corner = {node.x, node.y, ball.z};
    // Early or late: measured along the heading the ball ran into the corner on, so this
    // tap's turn is taken back.
    const int headingIn = heading - motion::TurnedHeading(0, step);
    tap.signedDistance = HitErrorBar::SignedDistance(ball, tap.corner, headingIn);
    tap.verdict = Judge::Of(Distance(ball, tap.corner));
    tap.count = game.Count(tap.verdict);
    game.accuracy.AddTap(tap.tap, tap.signedDistance, speed);
    tap.starTap = IsStarTap(game, tap.tap);
    const MapManager& m2 = *game.M2;
    if (tap.tap == m2.numOneStar + 1)
      tap.starLit = 1;
    else if (tap.tap == m2.numTwoStar + 1)
      tap.starLit = 2;
    if (tap.starLit > 0) game.iStar = tap.starLit;
  }
  game.countTap += 1;
  // Tested after the increment, so tap 4 is the first to ask.
  if (game.countTap % 5 == 0) {
    tap.nextBackground = true;
    game.isConvertBG = true;  // the background takes it and clears it when the change ends
  }
  return tap;
}

}  // namespace zb
