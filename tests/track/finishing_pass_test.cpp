// The finishing pass on key E: labels, thresholds, star nodes, the visible window, the
// saved map, a second E and tracks too short for the pass.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/collider.h"
#include "platform/log.h"
#include "platform/sprite.h"
#include "platform/ui_layer.h"
#include "track_fixture.h"

namespace zb::track_test {
namespace {

struct LabelCase {
  int n;
  std::map<int, std::string> labels;  // node -> text; every other node has no label
  int oneStar, twoStar;
  // Where the test's value is printed (ctest names the test by it).
  friend void PrintTo(const LabelCase& c, std::ostream* os) { *os << "n" << c.n; }
};

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, PercentLabelsAndThresholdsFollowTheStepCount) {
  const LabelCase& c = GetParam();
  TrackWorld w({{1, 800, ZigZag(c.n)}});
  w.Open(1);
  w.TapAll(12);
  w.Step();  // the removed labels go at the end of the frame
  EXPECT_EQ(w.manager().numNodeAll, c.n);
  EXPECT_EQ(w.manager().numOneStar, c.oneStar);
  EXPECT_EQ(w.manager().numTwoStar, c.twoStar);
  ASSERT_EQ(w.conner().childCount(), c.n - 1);
  for (int i = 0; i < w.conner().childCount(); ++i) {
    auto it = c.labels.find(i);
    SCOPED_TRACE("node " + std::to_string(i));
    EXPECT_EQ(LabelText(w.conner().GetChild(i)), it == c.labels.end() ? "<none>" : it->second);
    if (it == c.labels.end()) {
      EXPECT_EQ(w.conner().GetChild(i)->childCount(), 0);
    }
  }
}

std::map<int, std::string> Percent(std::vector<int> nodes, bool tapOnTwo = true) {
  std::map<int, std::string> m{{0, "TAP"}, {1, "TAP"}};
  if (tapOnTwo) m[2] = "TAP";
  for (size_t i = 0; i < nodes.size(); ++i) m[nodes[i]] = std::to_string(10 * (i + 1)) + "%";
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    FinishingPass, Labels,
    ::testing::Values(LabelCase{30, Percent({3, 6, 9, 12, 15, 18, 21, 24, 27}), 10, 20},
                      LabelCase{25, Percent({2, 5, 7, 10, 12, 15, 17, 20, 22}, false), 8, 16},
                      LabelCase{32, Percent({3, 6, 9, 12, 16, 19, 22, 25, 28}), 10, 21},
                      LabelCase{100, Percent({10, 20, 30, 40, 50, 60, 70, 80, 90}), 33, 66}),
    [](const auto& tc) { return "n" + std::to_string(tc.param.n); });

TEST(FinishingPass, ThresholdsAreSinglePrecisionThirds) {
  // n / 3 and 2n / 3 in float, truncated: for these counts they equal the floor.
  for (int n : {1, 2, 3, 4, 5, 29, 31, 299, 3001}) {
    EXPECT_EQ(static_cast<int>(static_cast<float>(n) / 3.0f), n / 3) << n;
    EXPECT_EQ(static_cast<int>(static_cast<float>(n + n) / 3.0f), (2 * n) / 3) << n;
  }
}

TEST(FinishingPass, StarNodesShowTheStarSpriteOfTheirKind) {
  // n = 30: the star nodes are 10 (tap 11, a jump) and 20 (tap 21, a corner).
  std::string s = ZigZag(30);
  s[11] = '3';
  TrackWorld w({{1, 800, s}});
  w.Open(1);
  w.TapAll(12);
  for (int i = 0; i < w.conner().childCount(); ++i) {
    const std::string& picture = w.conner().GetChild(i)->GetComponent<Sprite>()->picture;
    SCOPED_TRACE("node " + std::to_string(i));
    if (i == 10)
      EXPECT_EQ(picture, "line_jump_star");
    else if (i == 20)
      EXPECT_EQ(picture, "line_conner_star");
    else
      EXPECT_EQ(picture, s[static_cast<size_t>(i) + 1] == '3' ? "line_jump" : "line_conner");
  }
}

TEST(FinishingPass, VisibleWindowOfAFourteenNodeMap) {
  TrackWorld w({{1, 800, ZigZag(15)}});
  w.Open(1);
  w.TapAll(12);
  ASSERT_EQ(w.conner().childCount(), 14);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(w.conner().GetChild(i)->activeSelf(), i < 10) << i;
  ASSERT_EQ(w.line().childCount(), 17);  // start, 14 straights, end piece, last straight
  for (int i = 0; i < 17; ++i) EXPECT_EQ(w.line().GetChild(i)->activeSelf(), i < 11) << i;
}

TEST(FinishingPass, EndPieceCarriesTheHeadingAndTheLastStraightFollowsIt) {
  TrackWorld w({{1, 800, "01"}});
  PlayCreate& b = w.Open(1);
  w.Tap();
  w.Step(11);
  w.Tap();
  w.Step(11);
  Vec3 at = b.gameObject().position();
  w.Press(false, false, true);
  GameObject* end = w.line().GetChild(2);
  EXPECT_EQ(end->name(), "2");
  EXPECT_EQ(end->tag(), "lineout");
  EXPECT_FLOAT_EQ(end->eulerAngles().z, 45);
  EXPECT_NEAR(end->position().x, at.x, 1e-3);
  EXPECT_NEAR(end->position().y, at.y, 1e-3);
  GameObject* last = w.line().GetChild(3);
  EXPECT_EQ(last->tag(), "line");
  EXPECT_NEAR(last->GetComponent<BoxCollider>()->size.y, Distance(b.startPos, end->position()),
              1e-3);
}

TEST(FinishingPass, SavesTheMapRootAndItLoadsBackTheSame) {
  // The level is found at position id - 1 of the level file.
  TrackWorld w({{1, 800, "01"}, {2, 800, "01"}, {3, 800, "01"}, {4, 800, ZigZag(14)}});
  PlayCreate& b = w.Open(4);
  testing::internal::CaptureStdout();
  w.TapAll(12);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "saved " + (w.assets() / "Maps" / "4.json").string() + "\n")
      << "the terminal's line names the folder";
  EXPECT_EQ(b.notice(), "saved Maps/4.json");
  GameObject* hud = w.world().Find("HUD");
  EXPECT_EQ(hud->FindChild("Notice")->GetComponent<TextMesh>()->text, "saved Maps/4.json");
  w.Step();
  ASSERT_TRUE(std::filesystem::exists(w.assets() / "Maps" / "4.json"));

  auto tpl = w.library().Load("Maps/4");
  ASSERT_NE(tpl, nullptr);
  GameObject* loaded = TemplateLibrary::Instantiate(w.world(), *tpl);
  EXPECT_EQ(TemplateLibrary::ToJson(*loaded), TemplateLibrary::ToJson(w.map()));

  // Only what play needs: the root with its MapManager and the two folders.
  const nlohmann::json& root = tpl->root();
  EXPECT_EQ(root["name"], "MAP");
  ASSERT_EQ(root["components"].size(), 1u);
  EXPECT_EQ(root["components"][0]["type"], "MapManager");
  ASSERT_EQ(root["children"].size(), 2u);
  EXPECT_EQ(root["children"][0]["name"], "Conner");
  EXPECT_EQ(root["children"][1]["name"], "Line");
  // A node holds its label only: the markers are not saved.
  EXPECT_EQ(root["children"][0]["children"][0]["children"].size(), 1u);
  GameObject* loadedManager = loaded;
  EXPECT_EQ(loadedManager->GetComponent<MapManager>()->numNodeAll, 14);
}

TEST(FinishingPass, SecondEFinishesTheLongerTrackAfresh) {
  // First pass at n = 30, then five more taps and a second E at n = 35: the labels and
  // stars are those a single pass at 35 gives.
  TrackWorld w({{1, 800, ZigZag(40)}});
  PlayCreate& b = w.Open(1);
  for (int i = 0; i < 30; ++i) {
    w.Tap();
    w.Step(11);
  }
  w.Press(false, false, true);
  for (int i = 0; i < 5; ++i) {
    w.Tap();
    w.Step(11);
  }
  testing::internal::CaptureStdout();
  w.Press(false, false, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "saved " + (w.assets() / "Maps" / "1.json").string() + "\n");
  w.Step();
  EXPECT_EQ(b.finishingPasses(), 2);
  EXPECT_EQ(w.manager().numNodeAll, 35);
  EXPECT_EQ(w.manager().numOneStar, 11);
  EXPECT_EQ(w.manager().numTwoStar, 23);
  std::map<int, std::string> expected = Percent({3, 7, 10, 14, 17, 21, 24, 28, 31});
  ASSERT_EQ(w.conner().childCount(), 34);
  for (int i = 0; i < 34; ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    auto it = expected.find(i);
    EXPECT_EQ(LabelText(w.conner().GetChild(i)), it == expected.end() ? "<none>" : it->second);
    const std::string& picture = w.conner().GetChild(i)->GetComponent<Sprite>()->picture;
    EXPECT_EQ(picture, (i == 11 || i == 23) ? "line_conner_star" : "line_conner");
  }
}

struct ShortCase {
  const char* name;
  // Its name, also where the test's value is printed (ctest names the test by it).
  friend void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }
  std::string strLine;
  int taps;
  bool saved;  // a track without a corner node is not saved (a second line says so)
};

class ShortTrack : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortTrack, DoesWhatFitsAndTellsTheDesignerInOneLine) {
  const ShortCase& c = GetParam();
  TrackWorld w({{1, 800, c.strLine}});
  PlayCreate& b = w.Open(1);
  for (int i = 0; i < c.taps; ++i) {
    w.Tap();
    w.Step(11);
  }
  LogCapture log;
  testing::internal::CaptureStdout();
  w.Press(false, false, true);
  testing::internal::GetCapturedStdout();
  w.Step(2);
  EXPECT_EQ(log.lines(), c.saved ? 1 : 2) << log.text();
  EXPECT_TRUE(log.Contains("short track")) << log.text();
  EXPECT_NE(b.warning().find(c.saved ? "short track" : "not saved"), std::string::npos);
  GameObject* hud = w.world().Find("HUD");
  EXPECT_EQ(hud->FindChild("Warning")->GetComponent<TextMesh>()->text, b.warning());
  EXPECT_EQ(w.manager().numNodeAll, c.taps);
  EXPECT_EQ(std::filesystem::exists(w.assets() / "Maps" / "1.json"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(FinishingPass, ShortTrack,
                         ::testing::Values(ShortCase{"NoTaps", "012", 0, false},
                                           ShortCase{"StartOnly", "012", 1, false},
                                           ShortCase{"OneNode", "012", 2, true},
                                           ShortCase{"TwoNodes", "012", 3, true},
                                           ShortCase{"ThreeNodesStarPastTheEnd", "0121", 4, true}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(FinishingPass, ShortTrackLabelsWhatExists) {
  // n = 3 with two nodes: node 0 gets 10% (after TAP), node 1 40%; 70% and the second
  // star would sit on node 2, which does not exist.
  TrackWorld w({{1, 800, "012"}});
  w.Open(1);
  LogCapture log;
  w.TapAll(12);
  w.Step();
  EXPECT_EQ(LabelText(w.conner().GetChild(0)), "10%");
  EXPECT_EQ(LabelText(w.conner().GetChild(1)), "40%");
  EXPECT_EQ(w.conner().GetChild(1)->GetComponent<Sprite>()->picture, "line_conner_star");
  EXPECT_TRUE(log.Contains("70% (node 2)")) << log.text();
}

}  // namespace
}  // namespace zb::track_test
