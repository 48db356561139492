// Batch authoring: a taps file in, Maps/ID.json out, the same bytes every time.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "track_fixture.h"

namespace zb::track_test {
namespace {

// Binary mode hands back the bytes exactly as they lie on disk. A file that can't be opened gives
// an empty string rather than an error, so a caller that compares two reads must also check that
// they aren't empty.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class BatchAuthoring : public ::testing::Test {
 protected:
  // A level of 20 steps, a narrow section, and the end half a second after the last tap.
  std::string Taps() const {
    // The start tap plus i = 1 to 19 makes 20 taps, one for each step of level 2. The i % 3 term
    // shifts taps off the even half second: 0.4877, 0.9754, 1.5. The Z line goes in before tap 8
    // because 3.65 lies between tap 7 (3.4877) and tap 8 (3.9754), which keeps the file in time
    // order.
    std::string out = "0.000000\n";
    for (int i = 1; i < 20; ++i) {
      if (i == 8) out += "Z 3.650000\n";
      char line[32];
      std::snprintf(line, sizeof line, "%.6f\n", 0.5 * i - (i % 3) * 0.0123);
      out += line;
    }
    return out + "E 10.000000\n";
  }
  std::string WriteTaps(TrackWorld& w, const std::string& text) {
    std::filesystem::path file = w.assets() / "level.taps";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool reads it.
    std::ofstream(file) << text;
    return file.string();
  }
  // Authors level 2 and returns the exit code. The capture is ended even when the caller wants no
  // output, since gtest allows only one stdout capture at a time.
  int Run(TrackWorld& w, const std::string& file, double dt, std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    int code = RunBatchAuthoring(w.world(), 2, file, dt);
    std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return code;
  }
  std::vector<Level> levels_{{1, 500, "01"}, {2, 500, ZigZag(20)}};
};

TEST_F(BatchAuthoring, WritesTheMapAndOneSummaryLine) {
  TrackWorld w(levels_, 12);
  std::string out;
  ASSERT_EQ(Run(w, WriteTaps(w, Taps()), 1.0 / 60, &out), 0);
  // The start tap lays no node, hence 19 nodes for 20 taps. The star thresholds are thirds cut to
  // whole numbers: 20 / 3 gives 6 and 40 / 3 gives 13.
  EXPECT_EQ(out, "Maps/2.json: taps 20, nodes 19, numNodeAll 20, numOneStar 6, numTwoStar 13\n");
  auto tpl = w.library().Load("Maps/2");
  ASSERT_NE(tpl, nullptr);
  EXPECT_EQ(tpl->root()["children"][0]["children"].size(), 19u);
}

TEST_F(BatchAuthoring, ALevelNotInTheCatalogueSavesNothingOverAnExistingMap) {
  TrackWorld w(levels_, 12);
  std::filesystem::create_directories(w.assets() / "Maps");
  std::ofstream(w.assets() / "Maps/5.json") << "{\"name\": \"a designer's map\"}\n";
  std::string file = WriteTaps(w, Taps());
  testing::internal::CaptureStdout();
  LogCapture log;
  // Called directly because Run() is fixed to level 2, and levels_ holds only 1 and 2.
  int code = RunBatchAuthoring(w.world(), 5, file, 1.0 / 60);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ReadFile(w.assets() / "Maps/5.json"), "{\"name\": \"a designer's map\"}\n");
  EXPECT_TRUE(log.Contains("not saved")) << log.text();
}

TEST_F(BatchAuthoring, NodesStandWhereTheBuilderIsAtEachTapTime) {
  TrackWorld w(levels_, 12);
  ASSERT_EQ(Run(w, WriteTaps(w, Taps()), 0.001), 0);
  PlayCreate& b = *w.world().Find("PlayCreate")->GetComponent<PlayCreate>();
  // The first node is reached 0.5 - 0.0123 s after the start tap, straight up the +y axis.
  GameObject* node = b.lstConner[0].get();
  ASSERT_NE(node, nullptr);
  EXPECT_NEAR(node->position().x, 0, 1e-3);
  // The expected height is 243.85. The tolerance is the 0.5 units travelled in one frame of 0.001
  // s, plus a little for rounding; at 1/60 s a frame covers over 8 units.
  EXPECT_NEAR(node->position().y, 500 * (0.5 - 0.0123), 500 * 0.001 + 1e-2);
}

TEST_F(BatchAuthoring, SameInputGivesTheSameBytes) {
  std::string first, second;
  for (std::string* bytes : {&first, &second}) {
    TrackWorld w(levels_, 12);
    ASSERT_EQ(Run(w, WriteTaps(w, Taps()), 1.0 / 60), 0);
    *bytes = ReadFile(w.assets() / "Maps" / "2.json");
  }
  // Two missing maps would both read as empty and compare equal.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

struct BadFile {
  const char* name;
  // Its name, also where the test's value is printed (ctest names the test by it).
  friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
  std::string text;
  // It is joined straight onto the file's path, so it starts with ":3:" when a line is to blame
  // and with ": " when the file as a whole is.
  std::string where;  // expected in the one error line
};

class BatchAuthoringBadFile : public BatchAuthoring,
                              public ::testing::WithParamInterface<BadFile> {};

TEST_P(BatchAuthoringBadFile, NamesFileAndLineAndExitsWithOne) {
  const BadFile& c = GetParam();
  TrackWorld w(levels_);
  std::string file = WriteTaps(w, c.text);
  LogCapture log;
  EXPECT_EQ(Run(w, file, 1.0 / 60), 1);
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains(file + c.where)) << log.text();
  EXPECT_FALSE(std::filesystem::exists(w.assets() / "Maps" / "2.json"));
}

// The hour counts from the start tap as well as from zero: in AnHourAfterTheStartTap, 1900 is
// under 3600 but lies 3700 s after -1800. The names become part of the test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    BatchAuthoring, BatchAuthoringBadFile,
    ::testing::Values(BadFile{"NotANumber", "0\n0.5\nhalf past\n", ":3:"},
                      BadFile{"UnknownKey", "0\nQ 1.0\n", ":2:"},
                      BadFile{"KeyFirst", "E 0\n", ":1:"},
                      BadFile{"Backwards", "0\n1.0\n0.5\n", ":3:"},
                      BadFile{"TrailingJunk", "0\n1.0s\n", ":2:"},
                      BadFile{"Empty", "\n# nothing\n", ": no start tap"},
                      // An unfinished map (no end piece, no labels) is
                      // no map to save.
                      BadFile{"NoELine", "0\n0.5\n1.0\n", ": no E line"},
                      // A song is minutes long: an hour bounds a time.
                      BadFile{"PastAnHour", "0\n0.5\n3600.5\nE 3601\n", ":3: a time past one hour"},
                      BadFile{"AnHourAfterTheStartTap", "-1800\n-1799\n1900\nE 1901\n",
                              ":3: a time past one hour (3600 s) after"},
                      BadFile{"FarPastAnHour", "0\n1e300\nE 1e300\n", ":2: a time past one hour"},
                      BadFile{"StartPastAnHour", "1e7\n1e7\nE 1e7\n", ":1: a time past one hour"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(BatchAuthoring, MoreTapsThanStepsSaysSoInOneLine) {
  TrackWorld w(levels_, 12);
  LogCapture log;
  // Surplus taps bring a log line but no failure: the exit code stays 0. Both extra times follow
  // the E line at 10, so the order of times still holds.
  ASSERT_EQ(Run(w, WriteTaps(w, Taps() + "10.5\n11.0\n"), 1.0 / 60), 0);
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("22 taps for the 20 steps")) << log.text();
}

TEST_F(BatchAuthoring, AFrameTimeTooShortForTheTapsIsOneLine) {
  TrackWorld w(levels_, 12);
  std::string file = WriteTaps(w, Taps());
  LogCapture log;
  // Ten seconds at this frame time would take about 1e301 frames, so the run has to be refused
  // rather than stepped through.
  EXPECT_EQ(Run(w, file, 1e-300), 1);
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("the frame time 1e-300 s is too short for " + file)) << log.text();
  EXPECT_FALSE(std::filesystem::exists(w.assets() / "Maps" / "2.json"));
}

TEST_F(BatchAuthoring, AnEBeforeTheFirstCornerSavesNothingAndExitsWithOne) {
  TrackWorld w(levels_, 12);
  std::filesystem::create_directories(w.assets() / "Maps");
  std::ofstream(w.assets() / "Maps/2.json") << "{\"name\": \"a designer's map\"}\n";
  LogCapture log;
  // With the start tap alone before E there is no corner node, so the map already there must stay
  // byte for byte.
  EXPECT_EQ(Run(w, WriteTaps(w, "0\nE 0.2\n"), 1.0 / 60), 1);
  EXPECT_EQ(ReadFile(w.assets() / "Maps/2.json"), "{\"name\": \"a designer's map\"}\n");
  // The run saves once, so it refuses once.
  const std::string refusal = "Maps/2.json not saved";
  const size_t first = log.text().find(refusal);
  ASSERT_NE(first, std::string::npos) << log.text();
  // Searching from first + 1 skips the match already found, so any hit here is a second refusal.
  EXPECT_EQ(log.text().find(refusal, first + 1), std::string::npos) << log.text();
}

TEST_F(BatchAuthoring, MissingFileIsOneLine) {
  TrackWorld w(levels_);
  LogCapture log;
  EXPECT_EQ(Run(w, (w.assets() / "none.taps").string(), 1.0 / 60), 1);
  EXPECT_EQ(log.lines(), 1);
  EXPECT_TRUE(log.Contains("none.taps"));
}

}  // namespace
}  // namespace zb::track_test
