#include "play/practice_strip.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/game_manager.h"
#include "data/info_data_level.h"
#include "platform/scene_build.h"
#include "platform/world.h"
#include "play/gameplay_manager.h"
#include "play/play_state.h"
#include "play/player_controller.h"
#include "track/map_manager.h"

namespace zb {
namespace {

constexpr float kStripY = -470;    // low on the screen, clear of the verdict and the bars
constexpr float kButtonsY = -560;  // the row of buttons under it
constexpr Color kWords{0.85f, 1, 1, 1};
constexpr int kMostMarks = 40;  // named methods registered for marks
// The map picture: the track's sideways swing drawn within the bar's height.
constexpr float kMapHalfHeight = 18;
constexpr float kMapLineWidth = 5;
constexpr Color kMapOutside{0.6f, 0.8f, 0.9f, 0.7f};
constexpr Color kMapInside{1, 0.95f, 0.6f, 1};
// Labels of marks closer than this stand one above the other, so "40" and "41" both read.
constexpr float kLabelGap = 34;

constexpr Color kStarMark{1, 0.8f, 0.2f, 1};

// Corner `corner` is one of the level's star checkpoints.
bool IsStar(const PlayerController& ball, int32_t corner) {
  const MapManager* m2 = ball.state ? ball.state->M2.get() : nullptr;
  return m2 && (corner == m2->numOneStar - 1 || corner == m2->numTwoStar - 1);
}

}  // namespace

std::optional<PracticeRequest> TakePracticeRequest() {
  std::optional<PracticeRequest> asked = GAMEMANAGER::practice;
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
  for (int i = 0; i < kMostMarks; ++i)
    RegisterMethod("PracticeMark" + std::to_string(i), [this, i] { TapMark(i); });
}

float PracticeStrip::XOf(int32_t corner) const {
  const PlayerController* b = ball.get();
  const int32_t corners = b ? b->practice.cornerCount() : 0;
  if (corners <= 1) return -kWidth / 2;
  return -kWidth / 2 + kWidth * static_cast<float>(corner) / static_cast<float>(corners - 1);
}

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

void PracticeStrip::BuildMarks() {
  PlayerController* b = ball.get();
  GameObject* parent = objMarks.get();
  if (!b || !parent) return;
  const std::vector<int32_t>& marks = b->practice.marks();
  float lastLabelX = -1e9f;
  bool raised = false;
  for (int i = 0; i < static_cast<int>(marks.size()) && i < kMostMarks; ++i) {
    const int32_t corner = marks[static_cast<size_t>(i)];
    GameObject* mark = MakeObject(world(), "Mark" + std::to_string(i), parent, {XOf(corner), 0, -2});
    AddSprite(mark, "bar_fill", {6, 40}, IsStar(*b, corner) ? kStarMark : Color{1, 1, 1, 0.9f});
    const bool crowded = i > 0 && !raised && XOf(corner) - lastLabelX < kLabelGap;
    raised = crowded;
    AddText(MakeObject(world(), "Corner", mark, {0, crowded ? 62.0f : 40.0f, 0}),
            std::to_string(corner), 20, kWords);
    lastLabelX = XOf(corner);
    const std::string method = "PracticeMark" + std::to_string(i);
    buttons.push_back(AddButton(mark, {44, 80}, &gameObject(), method.c_str()));
  }
  if (b) b->practiceButtons = buttons;
  BuildMap();
  built_ = true;
}

// The track laid lengthways along the bar: corner c at the bar's x for c, the map's sideways
// place (its x) as the height, so each mark stands on its own corner of the picture.
void PracticeStrip::BuildMap() {
  PlayerController* b = ball.get();
  GameObject* parent = objMap.get();
  const GameObject* conner = b && b->state ? b->state->FolderConner.get() : nullptr;
  if (!parent || !conner || b->practice.cornerCount() < 2) return;
  const int32_t corners = std::min<int32_t>(b->practice.cornerCount(), conner->childCount());
  float left = 1e9f, right = -1e9f;
  for (int32_t c = 0; c < corners; ++c) {
    left = std::min(left, conner->GetChild(c)->position().x);
    right = std::max(right, conner->GetChild(c)->position().x);
  }
  const float swing = std::max(1.0f, right - left);
  auto at = [&](int32_t c) {
    const float x = conner->GetChild(c)->position().x;
    return Vec3{XOf(c), -kMapHalfHeight + 2 * kMapHalfHeight * (x - left) / swing, 0};
  };
  for (int32_t c = 0; c + 1 < corners; ++c) {
    const Vec3 from = at(c), to = at(c + 1);
    const float dx = to.x - from.x, dy = to.y - from.y;
    GameObject* piece = MakeObject(world(), "Stretch", parent,
                                   {(from.x + to.x) / 2, (from.y + to.y) / 2, 0});
    piece->SetLocalEulerAngles({0, 0, std::atan2(-dx, dy) * kRadToDeg});
    stretches_.push_back(AddSprite(piece, "map_path", {kMapLineWidth, std::hypot(dx, dy) + 1},
                                   kMapOutside));
  }
}

void PracticeStrip::LightMap(int32_t from, int32_t to) {
  for (int32_t i = 0; i < static_cast<int32_t>(stretches_.size()); ++i)
    if (Sprite* s = stretches_[static_cast<size_t>(i)].get())
      s->SetColor(i >= from && i < to ? kMapInside : kMapOutside);
}

void PracticeStrip::Update() {
  PlayerController* b = ball.get();
  if (!b || !b->state || !b->state->practice || !b->practice.begun()) return;
  if (!built_) BuildMarks();
  const PracticeRequest& span = *b->state->practice;
  if (span.from == shownFrom_ && span.to == shownTo_ && span.ratePercent == shownRate_) return;
  shownFrom_ = span.from;
  shownTo_ = span.to;
  shownRate_ = span.ratePercent;
  if (Sprite* lit = sprSpan.get()) {
    const float left = XOf(span.from), right = XOf(span.to);
    lit->gameObject().SetLocalPosition({(left + right) / 2, 0, -1});
    lit->size = {std::max(8.0f, right - left), 30};
  }
  LightMap(span.from, span.to);
  if (TextMesh* t = txtRate.get())
    t->SetText("PRACTICE  " + std::to_string(span.ratePercent) + " %   corners " +
               std::to_string(span.from) + "-" + std::to_string(span.to));
}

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
  // Over the lit span, under the marks.
  strip->objMap = MakeObject(world, "Map", root, {0, 0, -1.5f});
  strip->objMarks = MakeObject(world, "Marks", root, {0, 0, 0});
  strip->txtRate = AddText(MakeObject(world, "Rate", root, {0, 90, -1}), "PRACTICE", 30, kWords);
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
    GameObject* o = MakeObject(world, sb.name, root, {sb.x, kButtonsY - kStripY, -1});
    AddSprite(o, "bar_back", {90, 70});
    AddText(MakeObject(world, "Words", o, {0, 0, -1}), sb.words, 44, kWords);
    strip->buttons.push_back(AddButton(o, {90, 80}, root, sb.handler));
  }
  player->practiceButtons = strip->buttons;
  return strip;
}

}  // namespace zb
