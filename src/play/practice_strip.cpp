/*
 * Builds the practice bar and turns presses on it into changes of the practised span and rate.
 * BuildPracticeStrip makes the objects and buttons once. A press reaches a method registered by
 * name in the constructor, which passes the change to the ball's practice and draws nothing
 * itself. Update compares the span in the ball's state with the one last shown and redraws on a
 * difference, so a change made elsewhere shows up the same way. The marks come later than the
 * rest, when the practice has begun.
 */
#include "play/practice_strip.h"

#include <algorithm>
#include <string>

#include "data/game_manager.h"
#include "data/info_data_level.h"
#include "platform/scene_build.h"
#include "platform/world.h"
#include "play/gameplay_manager.h"
#include "play/player_controller.h"

namespace zb {
namespace {

constexpr float kStripY = -470;    // low on the screen, clear of the verdict and the bars
constexpr float kButtonsY = -560;  // the row of buttons under it
constexpr Color kWords{0.85f, 1, 1, 1};
constexpr int kMostMarks = 40;  // named methods registered for marks

}  // namespace

// Each field left open is filled on its own: a negative `from` or `to`, or a rate of 0. Asked -1,
// 24, 0 with 8, 40, 75 remembered gives 8, 24, 75. Without a level the start becomes 0 and the
// rate 100, while an open `to` stays negative for the caller to handle.
std::optional<PracticeRequest> TakePracticeRequest() {
  std::optional<PracticeRequest> asked = GAMEMANAGER::practice;
  // Cleared even when nothing comes of it, so one request serves one scene and the next scene
  // built does not practise again by itself.
  GAMEMANAGER::practice.reset();
  if (!asked) return asked;
  if (const InfoDataLevel* level = GAMEMANAGER::infoDataLevel) {
    const PracticeRequest kept = PracticeMemory::Recall(level->id);
    if (asked->from < 0) asked->from = std::max(0, kept.from);
    if (asked->to < 0) asked->to = kept.to;
    if (asked->ratePercent == 0) asked->ratePercent = kept.ratePercent;
  }
  asked->from = std::max(0, asked->from);
  if (asked->ratePercent == 0) asked->ratePercent = 100;
  return asked;
}

// The names must match the handler strings given to the buttons, letter for letter. Each handler
// looks the ball or the manager up at the press, because both refs are set only after
// construction, and does nothing while they are empty.
PracticeStrip::PracticeStrip() {
  auto now = [this] { return world().time().time; };
  RegisterMethod("PracticeSlower", [this, now] {
    if (PlayerController* b = ball.get()) b->practice.StepRate(*b, -1, now());
  });
  RegisterMethod("PracticeFaster", [this, now] {
    if (PlayerController* b = ball.get()) b->practice.StepRate(*b, +1, now());
  });
  RegisterMethod("PracticeEarlier", [this, now] {
    if (PlayerController* b = ball.get()) b->practice.MoveStart(*b, -1, now());
  });
  RegisterMethod("PracticeLater", [this, now] {
    if (PlayerController* b = ball.get()) b->practice.MoveStart(*b, +1, now());
  });
  RegisterMethod("PracticeLeave", [this] {
    if (GAMEPLAYMANAGER* gm = gameplay.get()) gm->ButtonHome();
  });
  // How many marks the level has is not known yet, so all the names are registered now; TapMark
  // ignores an index beyond the real marks.
  for (int i = 0; i < kMostMarks; ++i)
    RegisterMethod("PracticeMark" + std::to_string(i), [this, i] { TapMark(i); });
}

// Corners are spaced evenly by index, not by distance along the track. With 41 corners, corner 0
// lies at -320, corner 20 at 0 and corner 40 at 320. One corner or none gives the left end, which
// also avoids dividing by zero.
float PracticeStrip::XOf(int32_t corner) const {
  const PlayerController* b = ball.get();
  const int32_t corners = b ? b->practice.cornerCount() : 0;
  if (corners <= 1) return -kWidth / 2;
  return -kWidth / 2 + kWidth * static_cast<float>(corner) / static_cast<float>(corners - 1);
}

// With the span 8-24, a tap on mark 16 asks for 8-16 and a tap on mark 0 asks for 0-24. A tap on
// the start itself, 8, keeps the start and opens the end to the last corner, which is the way to
// lengthen a span again.
void PracticeStrip::TapMark(int index) {
  PlayerController* b = ball.get();
  if (!b || !b->state || !b->state->practice) return;
  const std::vector<int32_t>& marks = b->practice.marks();
  if (index < 0 || index >= static_cast<int>(marks.size())) return;
  const PracticeRequest span = *b->state->practice;
  const int32_t corner = marks[static_cast<size_t>(index)];
  const double now = world().time().time;
  if (corner > span.from)
    b->practice.SetSpan(*b, span.from, corner, now);
  else
    b->practice.SetSpan(*b, corner, corner == span.from ? b->practice.cornerCount() - 1 : span.to,
                        now);
}

// Returns without setting built_ when the ball or the parent is missing, so Update tries again
// next frame.
void PracticeStrip::BuildMarks() {
  PlayerController* b = ball.get();
  GameObject* parent = objMarks.get();
  if (!b || !parent) return;
  const std::vector<int32_t>& marks = b->practice.marks();
  // A mark past kMostMarks would have no registered method to call, so it is not drawn.
  for (int i = 0; i < static_cast<int>(marks.size()) && i < kMostMarks; ++i) {
    const int32_t corner = marks[static_cast<size_t>(i)];
    GameObject* mark = MakeObject(world(), "Mark" + std::to_string(i), parent, {XOf(corner), 0, -2});
    AddSprite(mark, "bar_fill", {6, 40}, {1, 1, 1, 0.9f});
    AddText(MakeObject(world(), "Corner", mark, {0, 40, 0}), std::to_string(corner), 20, kWords);
    const std::string method = "PracticeMark" + std::to_string(i);
    buttons.push_back(AddButton(mark, {44, 80}, &gameObject(), method.c_str()));
  }
  // The ball got its list before the marks existed; it is replaced by the longer one so that a
  // press on a mark is not judged as a tap either.
  if (b) b->practiceButtons = buttons;
  built_ = true;
}

void PracticeStrip::Update() {
  PlayerController* b = ball.get();
  // The marks must wait for begun(): built_ is set even when the list of marks is empty, and none
  // would be added afterwards.
  if (!b || !b->state || !b->state->practice || !b->practice.begun()) return;
  if (!built_) BuildMarks();
  const PracticeRequest& span = *b->state->practice;
  // The shown values start at -1, so the first span with a start of 0 or more is always drawn.
  if (span.from == shownFrom_ && span.to == shownTo_ && span.ratePercent == shownRate_) return;
  shownFrom_ = span.from;
  shownTo_ = span.to;
  shownRate_ = span.ratePercent;
  if (Sprite* lit = sprSpan.get()) {
    // The sprite is placed by its centre. With 41 corners, the span 10-20 runs from -160 to 0:
    // centre -80, width 160. A span of a single corner still shows 8 wide.
    const float left = XOf(span.from), right = XOf(span.to);
    lit->gameObject().SetLocalPosition({(left + right) / 2, 0, -1});
    lit->size = {std::max(8.0f, right - left), 30};
  }
  if (TextMesh* t = txtRate.get())
    t->SetText("PRACTICE  " + std::to_string(span.ratePercent) + " %   corners " +
               std::to_string(span.from) + "-" + std::to_string(span.to));
}

// `player` must not be null, since its practice and button list are written here. The strip
// component goes on the root first, because the buttons name the root as the object that handles
// them.
PracticeStrip* BuildPracticeStrip(World& world, GameObject* canvas, PlayerController* player,
                                  GAMEPLAYMANAGER* gm) {
  GameObject* root = MakeObject(world, "PracticeStrip", canvas, {0, kStripY, -9});
  auto* strip = root->AddComponent<PracticeStrip>();
  strip->ball = player;
  strip->gameplay = gm;
  GameObject* bar = MakeObject(world, "Bar", root, {0, 0, 0});
  AddSprite(bar, "bar_back", {PracticeStrip::kWidth + 40, 50});
  strip->sprSpan = AddSprite(MakeObject(world, "Span", root, {0, 0, -1}), "bar_fill", {8, 30},
                             {1, 1, 1, 0.85f});
  strip->objMarks = MakeObject(world, "Marks", root, {0, 0, 0});
  strip->txtRate = AddText(MakeObject(world, "Rate", root, {0, 90, -1}), "PRACTICE", 30, kWords);
  // The lap text belongs to this strip's objects but is handed to the ball's practice; it stays
  // hidden until something there shows it.
  player->practice.txtLap =
      AddText(MakeObject(world, "Lap", root, {0, 150, -1}), "", 26, {0.8f, 0.9f, 1, 1});
  player->practice.txtLap->gameObject().SetActive(false);
  struct StripButton {
    const char* name;
    const char* words;
    const char* handler;
    float x;
  };
  for (const StripButton& sb : {StripButton{"Slower", "-", "PracticeSlower", -270},
                                StripButton{"Faster", "+", "PracticeFaster", -170},
                                StripButton{"Earlier", "<", "PracticeEarlier", 50},
                                StripButton{"Later", ">", "PracticeLater", 150},
                                StripButton{"Leave", "X", "PracticeLeave", 270}}) {
    // The position is relative to the root, which already sits at kStripY: -560 - (-470) = -90.
    GameObject* o = MakeObject(world, sb.name, root, {sb.x, kButtonsY - kStripY, -1});
    AddSprite(o, "bar_back", {90, 70});
    AddText(MakeObject(world, "Words", o, {0, 0, -1}), sb.words, 44, kWords);
    strip->buttons.push_back(AddButton(o, {90, 80}, root, sb.handler));
  }
  player->practiceButtons = strip->buttons;
  return strip;
}

}  // namespace zb
