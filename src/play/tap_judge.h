#pragma once
// TapJudge: a tap of the ball, judged. The tap's distance from its corner node gives its
// verdict (Judge), the verdict is counted into the game's score, the star taps light their
// star, and the game moves on to its next tap. What it found is handed back whole
// (JudgedTap), for the ball's effects to show.
//
// Tap k (PlayState::countTap before it) is measured against corner node k - 1: the start tap
// (k = 0) and taps past the map's last node are counted but not judged.
#include <cstdint>

#include "platform/math.h"
#include "play/play_state.h"

namespace zb {

struct InfoDataLevel;

// One tap as the judge saw it.
struct JudgedTap {
  int32_t tap = 0;           // its number: the game's countTap before it
  bool judged = false;       // it had a corner node to be measured against
  Vec3 corner{};             // that node, at the ball's depth
  float signedDistance = 0;  // from the corner: negative early, positive late (world units)
  Verdict verdict = Verdict::Miss;
  int32_t count = 0;            // taps of its verdict this game, this one included (0: miss)
  int32_t starLit = 0;          // the star this tap lights on the progress bar (1, 2; 0 none)
  bool starTap = false;         // one of the two star taps (shown with the star burst)
  bool nextBackground = false;  // every fifth tap asks for the next background
};

class TapJudge {
 public:
  // The step of the level's line that the game's next tap takes ('0' the start, '1' and '2'
  // the turns, '3' the jump), or 0 when the line has no more.
  static char NextStep(const PlayState& game, const InfoDataLevel& level);
  // The position of the corner node that the game's next judged tap is measured against,
  // and whether there is one.
  static bool NextNode(const PlayState& game, Vec3& node);
  // Whether tap `tap` is one of the map's two star taps.
  static bool IsStarTap(const PlayState& game, int32_t tap);

  // Judges the game's next tap, made with the ball at `ball`, now heading `heading` (the
  // tap's own turn already taken, `step` being that tap's step of the line): the verdict is
  // counted into the score and the stars, its error (at the ball's `speed`, world units a
  // second) into the game's accuracy, and the game moves on to its next tap.
  static JudgedTap Take(PlayState& game, Vec3 ball, int heading, char step, float speed);
};

}  // namespace zb
