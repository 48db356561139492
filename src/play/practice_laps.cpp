/*
 * Runs a practice as a chain of laps over a span of corners. Begin measures the map into
 * per-corner times, headings and marks, brings the requested span within it and starts the first
 * lap; the other methods rely on those tables. Step then holds the ball through the count-in and
 * starts the run clock. Tapped or Fell closes the lap through EndLap, which stores the score and
 * calls StartLap again. Changing the span or the rate also goes to StartLap, but drops the
 * unfinished lap unrecorded. The span, the rate and the counters live in the shared PlayState.
 */
#include "play/practice_laps.h"

#include <algorithm>
#include <cmath>

#include "data/info_data_level.h"
#include "data/practice_request.h"
#include "platform/world.h"
#include "play/count_in.h"
#include "play/play_state.h"
#include "play/player_controller.h"
#include "track/map_manager.h"
#include "track/motion_rule.h"

namespace zb {
namespace {

// The browser's page has no song stream to stretch on: it practises at full speed.
#ifdef __EMSCRIPTEN__
constexpr bool kCanSlow = false;
#else
constexpr bool kCanSlow = true;
#endif

// Where the song cannot be slowed, the requested rate is ignored and the maximum is returned.
int32_t RateWeCanPlay(int32_t percent) {
  return kCanSlow ? PracticeMemory::StepRate(percent) : kPracticeRateMaxPercent;
}

}  // namespace

// Sums the straight distances from corner to corner and divides by speed: at speed 2, legs of 3
// and 1 give times 1.5 and 2.0. A speed that is zero, negative or NaN gives an empty list.
std::vector<double> PracticeLaps::CornerTimes(const GameObject& conner, Vec3 start, float speed) {
  std::vector<double> times;
  if (!(speed > 0)) return times;
  Vec3 from = start;
  double t = 0;
  for (int i = 0; i < conner.childCount(); ++i) {
    Vec3 node = conner.GetChild(i)->position();
    // Flattened to the ball's depth, so a difference in z adds no running time.
    node.z = from.z;
    t += Distance(from, node) / speed;
    times.push_back(t);
    from = node;
  }
  return times;
}

double PracticeLaps::CornerTime(int32_t corner) const {
  if (times_.empty()) return 0;
  return times_[static_cast<size_t>(std::clamp<int32_t>(corner, 0, cornerCount() - 1))];
}

// begun_ is set even when there is nothing to practise, so the caller does not try again every
// frame.
void PracticeLaps::Begin(PlayerController& ball, double frameEnd) {
  PlayState& game = *ball.state;
  begun_ = true;
  const GameObject* conner = game.FolderConner.get();
  const InfoDataLevel* level = ball.infoDataLevel;
  if (!conner || !level || conner->childCount() == 0) {
    game.practice.reset();  // nothing to practise on: the game plays as a game
    return;
  }
  startPlace_ = ball.gameObject().position();
  times_ = CornerTimes(*conner, startPlace_, level->speed);
  headings_.clear();
  int32_t heading = 0;
  for (int32_t c = 0; c < cornerCount(); ++c) {
    // Tap 0 is the start tap, so corner 0 takes its turn from strLine[1]. Corners past the end of
    // strLine keep the last heading.
    const size_t tap = static_cast<size_t>(c) + 1;
    if (tap < level->strLine.size()) heading = motion::TurnedHeading(heading, level->strLine[tap]);
    headings_.push_back(heading);
  }
  // The strip's marks: the corner the level starts on, the stars' corners, every eighth.
  marks_.clear();
  for (int32_t c = 0; c < cornerCount(); c += 8) marks_.push_back(c);
  if (const MapManager* m2 = game.M2.get())
    for (int32_t star : {m2->numOneStar, m2->numTwoStar})
      if (star - 1 > 0 && star - 1 < cornerCount()) marks_.push_back(star - 1);
  // A star's corner can also be a multiple of eight, so duplicates are removed; MoveStart's binary
  // search needs the order.
  std::sort(marks_.begin(), marks_.end());
  marks_.erase(std::unique(marks_.begin(), marks_.end()), marks_.end());
  std::vector<double> gaps;
  for (size_t i = 1; i < times_.size(); ++i) gaps.push_back(times_[i] - times_[i - 1]);
  countIn_ = kCountInBeats * CountInBeat(gaps, 0.5);
  // The span and rate asked for, brought within the map.
  PracticeRequest& span = *game.practice;
  span.from = std::clamp<int32_t>(span.from, 0, cornerCount() - 1);
  // A negative end means the map's last corner.
  span.to = span.to < 0 ? cornerCount() - 1 : std::clamp<int32_t>(span.to, 0, cornerCount() - 1);
  if (span.to <= span.from) span.to = std::min(cornerCount() - 1, span.from + 1);
  span.ratePercent = RateWeCanPlay(span.ratePercent == 0 ? 100 : span.ratePercent);
  game.rate = span.ratePercent / 100.0;
  Remember(ball);
  StartLap(ball, frameEnd);
}

void PracticeLaps::Remember(const PlayerController& ball) const {
  const PracticeRequest& span = *ball.state->practice;
  if (ball.infoDataLevel)
    PracticeMemory::Remember(ball.infoDataLevel->id, span.from, span.to, span.ratePercent);
}

// Resets the game to the moment just after the first corner's tap. The span must already lie
// within the map, since it indexes the corners and headings directly.
void PracticeLaps::StartLap(PlayerController& ball, double frameEnd) {
  PlayState& game = *ball.state;
  const PracticeRequest& span = *game.practice;
  GameObject& o = ball.gameObject();
  // On the first corner, turned by its tap; the song two beats before its moment.
  Vec3 place = game.FolderConner->GetChild(span.from)->position();
  place.z = o.position().z;
  o.SetPosition(place);
  const double cornerTime = CornerTime(span.from);
  ball.motion.PlaceAt(o, headings_[static_cast<size_t>(span.from)], cornerTime);
  // The pieces under the ball are counted as the physics sees it leave and enter them.
  placedInFrame_ = ball.world().time().frameCount;
  // The start tap and the first corner's own tap count as taken: from corner 4 the count is 6, and
  // the next tap judges corner 5.
  game.countTap = span.from + 2;
  game.xPer = game.xGre = game.xGoo = 0;
  game.isRunNow = false;
  game.isDie = false;
  game.runClock.Stop();
  game.rate = span.ratePercent / 100.0;
  songFrom_ = cornerTime - countIn_;
  songAt_ = frameEnd;
  tapTimes_.clear();
  game.StartPracticeSong(songFrom_);
  // The count-in is measured in song seconds, so a slower rate stretches it: 1 second at 80 %
  // takes 1.25 seconds of game time.
  runStartsAt_ = frameEnd + countIn_ / game.rate;
  rate_ = game.rate;
  waiting_ = true;
  // The span's track stays on through every lap.
  if (GameObject* conner = game.FolderConner.get())
    for (int i = std::max(0, span.from - 1); i < std::min(conner->childCount(), span.to + 10); ++i)
      conner->GetChild(i)->SetActive(true);
  if (GameObject* lines = game.FolderLine.get())
    for (int i = std::max(0, span.from - 1); i < std::min(lines->childCount(), span.to + 12); ++i)
      lines->GetChild(i)->SetActive(true);
  ShowCount(frameEnd);
}

bool PracticeLaps::Step(PlayerController& ball, double frameStart, double frameEnd) {
  (void)frameStart;
  if (!waiting_) return false;
  PlayState& game = *ball.state;
  if (frameEnd < runStartsAt_) {
    ShowCount(frameEnd);
    return true;
  }
  waiting_ = false;
  // The run starts from the planned moment, not the frame's end, so a late frame does not shift
  // the ball against the song.
  game.StartLapRun(runStartsAt_, frameEnd, CornerTime(game.practice->from));
  ShowCount(frameEnd);
  return false;
}

void PracticeLaps::ShowCount(double frameEnd) {
  TextMesh* text = txtCountIn.get();
  if (!text) return;
  // On the beat, as the song is heard: the beat in game time is the song's over the rate.
  const double beat = countIn_ / kCountInBeats / std::max(0.1, rate_);
  const double left = runStartsAt_ - frameEnd;
  // With a beat of 0.5, 0.7 seconds left shows 2 and 0.5 shows 1. The small tolerance stops
  // rounding error from showing one too many.
  const int count = waiting_ && left > 1e-9 ? static_cast<int>(std::ceil(left / beat - 1e-9)) : 0;
  if (count == shown_) return;
  shown_ = count;
  text->gameObject().SetActive(count > 0);
  if (count > 0) text->SetText(std::to_string(count));
}

void PracticeLaps::Tapped(PlayerController& ball, double at, double frameEnd) {
  PlayState& game = *ball.state;
  if (!waiting_) tapTimes_.push_back(at);
  // Corner c is done when the count reaches c + 2. For a span of 4 to 6 the count starts at 6 and
  // the lap ends at 8.
  if (!waiting_ && game.countTap >= game.practice->to + 2) EndLap(ball, true, frameEnd);
}

void PracticeLaps::Fell(PlayerController& ball, double frameEnd) {
  EndLap(ball, false, frameEnd);
}

// The score must be read before StartLap, which zeroes the counters and moves the tap count back.
void PracticeLaps::EndLap(PlayerController& ball, bool won, double frameEnd) {
  PlayState& game = *ball.state;
  Lap lap;
  lap.number = static_cast<int32_t>(laps_.size()) + 1;
  lap.won = won;
  lap.perfect = game.xPer;
  lap.great = game.xGre;
  lap.good = game.xGoo;
  // The first corner is not included, as its tap was given by StartLap.
  lap.taps = std::max(0, game.countTap - (game.practice->from + 2));
  lap.none = std::max(0, lap.taps - lap.perfect - lap.great - lap.good);
  lap.tapTimes = std::move(tapTimes_);
  lap.songFrom = songFrom_;
  lap.songAt = songAt_;
  tapTimes_.clear();
  laps_.push_back(lap);
  ShowLap();
  StartLap(ball, frameEnd);
}

const PracticeLaps::Lap* PracticeLaps::best() const {
  const Lap* best = nullptr;
  // Compares won first, then the perfect count, so a won lap beats a lost one with more perfects.
  // On a tie the earlier lap stays.
  for (const Lap& lap : laps_)
    if (!best || std::pair(lap.won, lap.perfect) > std::pair(best->won, best->perfect)) best = &lap;
  return best;
}

void PracticeLaps::ShowLap() {
  TextMesh* text = txtLap.get();
  if (!text || laps_.empty()) return;
  auto line = [](const Lap& l) {
    return std::to_string(l.perfect) + " PERFECT  " + std::to_string(l.great) + " GREAT  " +
           std::to_string(l.good) + " GOOD" + (l.won ? "" : "  FELL");
  };
  const Lap& last = laps_.back();
  text->SetText("LAP " + std::to_string(last.number) + ": " + line(last) + "\nBEST: " +
                line(*best()));
  text->gameObject().SetActive(true);
}

void PracticeLaps::MoveStart(PlayerController& ball, int marks, double frameEnd) {
  if (!ball.state->practice || marks_.empty()) return;
  PracticeRequest span = *ball.state->practice;
  auto at = std::upper_bound(marks_.begin(), marks_.end(), span.from);
  int index = static_cast<int>(at - marks_.begin()) - 1;  // the mark at or before the start
  // With marks 0, 8, 16 and a start at 10, one step back lands on 8 rather than skipping to 0; one
  // step forward lands on 16.
  if (marks < 0 && marks_[static_cast<size_t>(std::max(index, 0))] < span.from) index += 1;
  index = std::clamp(index + marks, 0, static_cast<int>(marks_.size()) - 1);
  const int32_t from = marks_[static_cast<size_t>(index)];
  SetSpan(ball, from, std::max(span.to, from + 1), frameEnd);
}

void PracticeLaps::StepRate(PlayerController& ball, int steps, double frameEnd) {
  if (!ball.state->practice) return;
  PracticeRequest& span = *ball.state->practice;
  const int32_t rate = RateWeCanPlay(span.ratePercent + steps * kPracticeRateStepPercent);
  // At the end of the range nothing changes, so the running lap is not restarted.
  if (rate == span.ratePercent) return;
  span.ratePercent = rate;
  Remember(ball);
  StartLap(ball, frameEnd);
}

void PracticeLaps::SetSpan(PlayerController& ball, int32_t from, int32_t to, double frameEnd) {
  if (!ball.state->practice || cornerCount() == 0) return;
  PracticeRequest& span = *ball.state->practice;
  span.from = std::clamp<int32_t>(from, 0, cornerCount() - 1);
  span.to = std::clamp<int32_t>(to, 0, cornerCount() - 1);
  if (span.to <= span.from) span.to = std::min(cornerCount() - 1, span.from + 1);
  // When the start is the last corner the end cannot move on, so the start moves back: with 20
  // corners, 19 to 19 becomes 18 to 19.
  if (span.to <= span.from) span.from = std::max(0, span.to - 1);
  Remember(ball);
  StartLap(ball, frameEnd);
}

}  // namespace zb
