// The track builder's taps: pieces, names, headings, straights and the narrow sections.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/collider.h"
#include "platform/log.h"
#include "platform/sprite.h"
#include "track_fixture.h"

namespace zb::track_test {
namespace {

constexpr float kEndMarkerBack = 0;  // corner end marker: at the node's pivot

void ExpectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(TrackBuilder, FirstTwoTapsLayStartPieceCornerAndTheStraightBetween) {
  TrackWorld w({{1, 600, "0121"}});
  PlayCreate& b = w.Open(1);
  w.Tap();
  ASSERT_EQ(w.line().childCount(), 1);
  GameObject* start = w.line().GetChild(0);
  EXPECT_EQ(start->name(), "0");
  EXPECT_EQ(start->tag(), "lineout");
  ExpectNear(start->position(), {0, 0, 0});
  EXPECT_TRUE(b.isTapRunGame);
  ASSERT_TRUE(b.auSource);
  EXPECT_TRUE(b.auSource->isPlaying());

  w.Step(29);
  // The builder has run 30 frames at 600 units per second when the second tap comes.
  const float run = 30 * 600 * static_cast<float>(TrackWorld::kDt);
  ExpectNear(b.gameObject().position(), {0, run, 0}, 1e-2f);
  w.Tap();

  ASSERT_EQ(w.conner().childCount(), 1);
  GameObject* node = w.conner().GetChild(0);
  EXPECT_EQ(node->name(), "1");
  ExpectNear(node->position(), {0, run, -1}, 1e-2f);
  EXPECT_FLOAT_EQ(node->eulerAngles().z, 0);  // the heading before the turn
  ASSERT_EQ(b.lstConner.size(), 1u);
  EXPECT_EQ(b.lstConner[0].get(), node);

  ASSERT_EQ(w.line().childCount(), 2);
  GameObject* straight = w.line().GetChild(1);
  EXPECT_EQ(straight->name(), "1");
  EXPECT_EQ(straight->tag(), "line");
  ExpectNear(straight->position(), {0, 0, 1});
  const float length = run - kEndMarkerBack;
  auto* tiled = straight->GetComponent<TiledSprite>();
  ASSERT_NE(tiled, nullptr);
  EXPECT_NEAR(tiled->dimensions.x, 160, 1e-4);
  EXPECT_NEAR(tiled->dimensions.y, length, 1e-2);
  auto* box = straight->GetComponent<BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isTrigger);
  EXPECT_NEAR(box->size.x, 160, 1e-4);
  EXPECT_NEAR(box->size.y, length, 1e-2);
  EXPECT_NEAR(box->offset.y, length * 0.5f, 1e-2);

  EXPECT_EQ(b.angleRosMove, 45);
  EXPECT_FLOAT_EQ(b.gameObject().eulerAngles().z, 45);
  // The markers go at the end of the frame: the label is then the node's only child.
  EXPECT_EQ(node->childCount(), 1);
  EXPECT_NE(node->GetChild(0)->GetComponent<TextMesh>(), nullptr);

  // From then on the builder runs at heading 45: towards (-sin 45, cos 45).
  Vec3 before = b.gameObject().position();
  w.Step();
  Vec3 moved = b.gameObject().position() - before;
  EXPECT_NEAR(moved.x, -10 * 0.70710678f, 1e-3);
  EXPECT_NEAR(moved.y, 10 * 0.70710678f, 1e-3);
}

TEST(TrackBuilder, CameraTrailsTheBuilderByOneFrame) {
  TrackWorld w({{1, 600, "0121"}});
  PlayCreate& b = w.Open(1);
  GameObject* camera = b.cam.get();
  ASSERT_NE(camera, nullptr);
  const float depth = camera->position().z;
  w.Step(5);
  ExpectNear(camera->position(), {0, 0, depth});  // waiting: nothing moves
  w.Tap();
  w.Step(9);
  Vec3 before = b.gameObject().position();
  w.Step();
  ExpectNear(camera->position(), {before.x, before.y, depth});
}

struct StringCase {
  const char* name;
  // Its name, also where the test's value is printed (ctest names the test by it).
  friend void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }
  std::string strLine;
  int taps;
  // Expected after the taps:
  std::vector<std::string> connerNames;
  std::vector<std::string> lineNames;
  int heading;
};

class LevelStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(LevelStrings, LayWhatEachCharacterAsks) {
  const StringCase& c = GetParam();
  TrackWorld w({{1, 600, c.strLine}});
  PlayCreate& b = w.Open(1);
  for (int i = 0; i < c.taps; ++i) {
    w.Tap();
    w.Step(19);
  }
  std::vector<std::string> conner, line;
  for (int i = 0; i < w.conner().childCount(); ++i)
    conner.push_back(w.conner().GetChild(i)->name());
  for (int i = 0; i < w.line().childCount(); ++i) line.push_back(w.line().GetChild(i)->name());
  EXPECT_EQ(conner, c.connerNames);
  EXPECT_EQ(line, c.lineNames);
  EXPECT_EQ(b.angleRosMove, c.heading);
  EXPECT_EQ(b.countTap, std::min<int>(c.taps, static_cast<int>(c.strLine.size())));
}

INSTANTIATE_TEST_SUITE_P(
    TrackBuilder, LevelStrings,
    ::testing::Values(
        // A character outside the alphabet lays nothing but still counts: the next node is
        // named one higher.
        StringCase{"OutsideAlphabet", "0x12", 4, {"2", "3"}, {"0", "2", "3"}, 0},
        // Without a leading '0' the first straight starts at the world origin.
        StringCase{"NoLeadingZero", "121", 3, {"0", "1", "2"}, {"0", "1", "2"}, 45},
        // A later '0' lays another start piece named "0"; nothing joins the node before it.
        StringCase{"LaterZero", "01011", 5, {"1", "3", "4"}, {"0", "1", "0", "3", "4"}, 135},
        // Taps past the end of the string lay nothing and change nothing.
        StringCase{"PastTheEnd", "012", 6, {"1", "2"}, {"0", "1", "2"}, 0},
        // Eight left turns leave the heading at 360, never wrapped.
        StringCase{"EightLeftTurns",
                   "011111111",
                   9,
                   {"1", "2", "3", "4", "5", "6", "7", "8"},
                   {"0", "1", "2", "3", "4", "5", "6", "7", "8"},
                   360},
        StringCase{"Jump", "0132", 4, {"1", "2", "3"}, {"0", "1", "2", "3"}, 0}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(TrackBuilder, NoLeadingZeroStartsTheFirstStraightAtTheOrigin) {
  TrackWorld w({{1, 600, "12"}});
  PlayCreate& b = w.Open(1);
  // Wherever the builder stands, the first straight starts at the world origin when no
  // start piece has set where straights begin.
  b.gameObject().SetPosition({100, 200, 0});
  w.Tap();
  ASSERT_EQ(w.line().childCount(), 1);
  GameObject* straight = w.line().GetChild(0);
  ExpectNear(straight->position(), {0, 0, 1});
  EXPECT_NEAR(straight->GetComponent<BoxCollider>()->size.y, std::sqrt(100.f * 100 + 200 * 200),
              1e-2);
  ExpectNear(w.conner().GetChild(0)->position(), {100, 200, -1});
}

TEST(TrackBuilder, LaterZeroLaysAStartPieceAtTheBuilderWithNoRotation) {
  TrackWorld w({{1, 600, "0101"}});
  PlayCreate& b = w.Open(1);
  w.Tap();
  w.Step(19);
  w.Tap();
  w.Step(19);
  Vec3 at = b.gameObject().position();
  w.Tap();  // the '0'
  GameObject* second = w.line().GetChild(2);
  EXPECT_EQ(second->name(), "0");
  EXPECT_FLOAT_EQ(second->eulerAngles().z, 0);  // whatever the heading (45)
  ExpectNear(second->position(), {at.x, at.y, 0});
  ExpectNear(b.startPos, second->position());
  w.Step(19);
  w.Tap();
  // The next straight starts at that start piece.
  ExpectNear(w.line().GetChild(3)->position(), {at.x, at.y, 1});
}

TEST(TrackBuilder, ZThenEThenTapInOneFrameAreHandledInThatOrder) {
  TrackWorld w({{1, 600, "01212"}});
  PlayCreate& b = w.Open(1);
  w.Tap();
  w.Step(19);
  w.Tap();
  w.Step(19);
  w.Press(true, true, true);
  // Z: the narrow start cap; E: the end piece and its straight (a normal one, the pass sees
  // three steps); the tap: node 2, which closes the narrow section.
  EXPECT_EQ(w.manager().numNodeAll, 2);
  std::vector<std::string> names;
  for (int i = 0; i < w.line().childCount(); ++i) names.push_back(w.line().GetChild(i)->name());
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2", "2", "2"}));
  EXPECT_EQ(w.line().GetChild(2)->tag(), "lineout");  // the end piece
  EXPECT_NEAR(w.line().GetChild(3)->GetComponent<BoxCollider>()->size.x, 160, 1e-4);
  GameObject* narrow = w.line().GetChild(4);
  EXPECT_NEAR(narrow->GetComponent<BoxCollider>()->size.x, 62, 1e-4);
  EXPECT_EQ(b.objSmallStart->parent(), narrow);
  // Made in that order: the cap (Z), the end piece (E), the narrow straight (the tap).
  EXPECT_LT(b.objSmallStart->id(), w.line().GetChild(2)->id());
  EXPECT_LT(w.line().GetChild(2)->id(), narrow->id());
  EXPECT_FALSE(b.isSpawnSmall);
  EXPECT_EQ(b.countTap, 3);
}

TEST(TrackBuilder, NarrowSectionAddsOneLineChildWithBothCapsInside) {
  TrackWorld w({{1, 600, "01212"}});
  PlayCreate& b = w.Open(1);
  w.Tap();
  w.Step(19);
  w.Tap();
  w.Step(9);
  Vec3 from = b.startPos;
  w.Press(false, true, false);
  EXPECT_TRUE(b.isSpawnSmall);
  w.Step(9);
  w.Tap();
  ASSERT_EQ(w.line().childCount(), 3);  // start piece, straight 1, narrow straight 2
  GameObject* narrow = w.line().GetChild(2);
  EXPECT_EQ(narrow->name(), "2");
  EXPECT_EQ(narrow->tag(), "line");
  ExpectNear(narrow->position(), {from.x, from.y, 0});
  EXPECT_FLOAT_EQ(narrow->eulerAngles().z, 45);
  auto* box = narrow->GetComponent<BoxCollider>();
  auto* tiled = narrow->GetComponent<TiledSprite>();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(tiled, nullptr);
  EXPECT_EQ(tiled->picture, "line_narrow");
  EXPECT_NEAR(box->size.x, 62, 1e-4);
  EXPECT_NEAR(box->offset.y, box->size.y * 0.5f, 1e-3);
  // It ends at the node's end marker.
  Vec3 node = w.conner().GetChild(1)->position();
  Vec3 endMarker = node - HeadingDirection(45) * kEndMarkerBack;
  EXPECT_NEAR(box->size.y, Distance(Vec3{from.x, from.y, 0}, Vec3{endMarker.x, endMarker.y, 0}),
              1e-2);
  ASSERT_TRUE(b.objSmallStart);
  ASSERT_TRUE(b.objSmallEnd);
  EXPECT_EQ(b.objSmallStart->parent(), narrow);
  EXPECT_EQ(b.objSmallEnd->parent(), narrow);
  EXPECT_FLOAT_EQ(b.objSmallStart->position().z, 0);
  EXPECT_FLOAT_EQ(b.objSmallEnd->position().z, 0);
  EXPECT_FALSE(b.isSpawnSmall);
  w.Step();
  EXPECT_EQ(b.objSmallStart->childCount(), 0);  // the caps' markers are gone
  EXPECT_EQ(b.objSmallEnd->childCount(), 0);
}

TEST(TrackBuilder, TwoZBeforeANodeLeaveTheFirstCapInTheLineFolder) {
  TrackWorld w({{1, 600, "01212"}});
  PlayCreate& b = w.Open(1);
  w.Tap();
  w.Step(19);
  w.Tap();
  w.Step(5);
  w.Press(false, true, false);
  GameObject* first = b.objSmallStart.get();
  w.Step(5);
  w.Press(false, true, false);
  GameObject* second = b.objSmallStart.get();
  ASSERT_NE(first, second);
  w.Step(5);
  w.Tap();
  ASSERT_EQ(w.line().childCount(), 4);  // start, straight, first cap, narrow straight
  EXPECT_EQ(first->parent(), &w.line());
  EXPECT_EQ(w.line().GetChild(2), first);
  EXPECT_EQ(second->parent(), w.line().GetChild(3));
}

TEST(TrackBuilder, EWhileNarrowIsOpenJoinsTheEndWithANormalStraight) {
  TrackWorld w({{1, 600, "01212"}});
  PlayCreate& b = w.Open(1);
  w.Tap();
  w.Step(19);
  w.Tap();
  w.Step(5);
  w.Press(false, true, false);
  GameObject* cap = b.objSmallStart.get();
  Vec3 from = b.startPos;
  w.Step(5);
  w.Press(false, false, true);
  EXPECT_TRUE(b.isSpawnSmall);
  EXPECT_EQ(cap->parent(), &w.line());
  GameObject* last = w.line().GetChild(w.line().childCount() - 1);
  EXPECT_EQ(last->tag(), "line");
  EXPECT_NEAR(last->GetComponent<BoxCollider>()->size.x, 160, 1e-4);
  ExpectNear(last->position(), {from.x, from.y, from.z + 1});
}

TEST(TrackBuilder, MissingLevelGivesOneLineAndLaysNothing) {
  TrackWorld w({{1, 600, "0121"}});
  LogCapture log;
  PlayCreate& b = w.Open(7);
  EXPECT_EQ(log.lines(), 1);
  EXPECT_TRUE(log.Contains("level 7"));
  w.Tap();
  w.Step(3);
  EXPECT_EQ(w.line().childCount(), 0);
  EXPECT_FALSE(b.isTapRunGame);
  EXPECT_EQ(b.countTap, 0);
}

TEST(TrackBuilder, HudShowsTapsNextCharacterAndSongTime) {
  TrackWorld w({{1, 600, "0123"}});
  w.Open(1);
  GameObject* hud = w.world().Find("HUD");
  ASSERT_NE(hud, nullptr);
  auto text = [&](const char* name) {
    return hud->FindChild(name)->GetComponent<TextMesh>()->text;
  };
  w.Step();
  EXPECT_EQ(text("Taps"), "taps 0");
  EXPECT_EQ(text("Next"), "next '0' (start)");
  EXPECT_EQ(text("Song"), "song --");
  w.Tap();
  w.Step(30);
  EXPECT_EQ(text("Taps"), "taps 1");
  EXPECT_EQ(text("Next"), "next '1' (left)");
  // A frame's tap happens at the frame's start: 31 frames of song by the end of this one.
  EXPECT_EQ(text("Song"), "song 0.52 s");
}

}  // namespace
}  // namespace zb::track_test
