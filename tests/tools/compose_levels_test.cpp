// Levels from every descriptor in assets/songs: the level string, the tap list and the track
// they lay. The track geometry is checked here with its own sampling code, independently of
// the track builder's choice of turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "composer.h"
#include "descriptor.h"
#include "rng.h"
#include "taps.h"
#include "track_shape.h"

namespace zb::compose {
namespace {

namespace fs = std::filesystem;

// A tap file sorted by kind of line: bare numbers go to taps, lines starting with Z to narrow, and
// lines starting with E to ends. Times are in seconds and keep the order of the file.
struct ParsedTaps {
  std::vector<double> taps;
  std::vector<double> narrow;
  std::vector<double> ends;
  bool wellFormed = true;
};

// Reads on past a bad line and only clears wellFormed, so callers check that flag before they rely
// on the lists.
ParsedTaps ParseTaps(const std::string& text) {
  ParsedTaps p;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<double>* into = &p.taps;
    std::string number = line;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    if (line.rfind("Z ", 0) == 0) into = &p.narrow, number = line.substr(2);
    if (line.rfind("E ", 0) == 0) into = &p.ends, number = line.substr(2);
    size_t used = 0;
    try {
      into->push_back(std::stod(number, &used));
    } catch (...) {
      used = 0;
    }
    // stod stops at the first character it cannot use: for 1.5x it reports 3 of 4 characters used,
    // and the line is refused. An empty line needs its own check, because there used and size are
    // both 0.
    if (used != number.size() || number.empty()) p.wellFormed = false;
  }
  return p;
}

// One descriptor with everything made from it, so that the tests can compare the song, the plan
// and the two file texts with each other.
struct Level {
  SongDescriptor descriptor;
  Song song;
  LevelPlan plan;
  std::string tapsText, jsonText;
};

// Counts ids up from 1 and stops at the first missing descriptor, so a gap in the numbering hides
// the levels after it. A descriptor that fails to load or plan is recorded as a failure and left
// out, and the remaining levels are still tested.
std::vector<Level> LoadAllLevels() {
  std::vector<Level> levels;
  for (int id = 1;; ++id) {
    const fs::path path = fs::path(ZIGBEAT_TEST_ASSETS) / "songs" / (std::to_string(id) + ".json");
    if (!fs::exists(path)) break;
    std::string error;
    auto d = LoadDescriptor(path.string(), id, &error);
    EXPECT_TRUE(d) << error;
    if (!d) continue;
    Level level{*d, Compose(*d), {}, {}, {}};
    auto plan = PlanLevel(level.song, *d, &error);
    EXPECT_TRUE(plan) << path << ": " << error;
    if (!plan) continue;
    level.plan = *plan;
    level.tapsText = TapsFileText(level.plan);
    level.jsonText = LevelJsonText(level.plan, *d);
    levels.push_back(std::move(level));
  }
  return levels;
}

// Composes all levels once for the whole suite rather than once per test. Tests get them through a
// const reference, so none can change what the next one sees.
class ComposedLevels : public testing::Test {
 protected:
  static void SetUpTestSuite() { levels_ = new std::vector<Level>(LoadAllLevels()); }
  static void TearDownTestSuite() {
    delete levels_;
    levels_ = nullptr;
  }
  static const std::vector<Level>& levels() { return *levels_; }

 private:
  static std::vector<Level>* levels_;
};
std::vector<Level>* ComposedLevels::levels_ = nullptr;

TEST_F(ComposedLevels, AtLeastEightLevelsWithTheCatalogueRules) {
  ASSERT_GE(levels().size(), 8u);
  const SongDescriptor& first = levels()[0].descriptor;
  EXPECT_EQ(first.type, 0);
  EXPECT_EQ(first.price, 0);
  EXPECT_LE(first.length, 70);
  std::set<std::string> styles;
  double lastSpeed = 0;
  int lastPrice = 0;
  for (const Level& l : levels()) {
    const SongDescriptor& d = l.descriptor;
    // insert reports false in second when the style is already in the set.
    EXPECT_TRUE(styles.insert(d.style).second) << "style used twice: " << d.style;
    EXPECT_GE(d.speed, 450);
    EXPECT_LE(d.speed, 700);
    // Speed may stay the same from one level to the next but may not drop.
    EXPECT_GE(d.speed, lastSpeed) << "level " << d.id;
    lastSpeed = d.speed;
    if (d.id > 1) {
      EXPECT_TRUE(d.type == 1 || d.type == 2) << "level " << d.id;
    }
    if (d.type == 2) {
      // Only levels of type 2 take part in the price order, and each must cost more than the one
      // of that type before it.
      EXPECT_GT(d.price, lastPrice) << "level " << d.id;
      EXPECT_GE(d.price, 100);
      lastPrice = d.price;
    }
  }
}

// The string holds one character per tap, the start tap included, while the taps number in the
// JSON leaves the start tap out; hence the + 1 in the size check.
TEST_F(ComposedLevels, LevelStringIsAStartTapAndOneTurnOrJumpPerTap) {
  for (const Level& l : levels()) {
    SCOPED_TRACE("level " + std::to_string(l.descriptor.id));
    const std::string& s = l.plan.level;
    const auto json = nlohmann::json::parse(l.jsonText);
    ASSERT_EQ(json.at("strLine").get<std::string>(), s);
    EXPECT_EQ(json.at("id").get<int>(), l.descriptor.id);
    EXPECT_DOUBLE_EQ(json.at("bpm").get<double>(), l.descriptor.tempo);
    const int taps = json.at("taps").get<int>();
    ASSERT_EQ(static_cast<int>(s.size()), taps + 1);
    EXPECT_GT(s.size(), 11u);
    EXPECT_EQ(s[0], '0');
    int jumps = 0;
    for (size_t k = 1; k < s.size(); ++k) {
      ASSERT_TRUE(s[k] == '1' || s[k] == '2' || s[k] == '3') << "character " << k << ": " << s[k];
      if (s[k] != '3') continue;
      ++jumps;
      EXPECT_GT(k, 10u) << "a jump among the first ten taps";
      EXPECT_NE(s[k - 1], '3') << "two jumps in a row at " << k;
    }
    // Integer division: 60 taps allow 60 / 12 + 1 = 6 jumps.
    EXPECT_LE(jumps, taps / 12 + 1);
    // The file keeps no offset: its times are the song's own.
    EXPECT_FALSE(json.contains("firstTapSongTime"));
  }
}

// The start tap starts the song from its beginning, so the stretch before the first corner
// is the song's opening: about a bar of count-in, heard through the game's one-second
// fade-in, and the first corner on the loud downbeat that ends it.
TEST_F(ComposedLevels, TheRunInIsABarOfCountInEndingOnTheFirstCorner) {
  for (const Level& l : levels()) {
    SCOPED_TRACE("level " + std::to_string(l.descriptor.id));
    // Four beats to the bar. With a beat of 0.5 s the bar lasts 2 s, and the first corner must
    // fall between 2.0 and 2.5 s.
    const double bar = 4 * l.song.beatSeconds;
    ASSERT_GE(l.plan.taps.size(), 2u);
    const double firstCorner = l.plan.taps[1];
    EXPECT_NEAR(firstCorner, l.song.firstDownbeat, 1e-6);
    EXPECT_GE(firstCorner, bar);
    EXPECT_LE(firstCorner, bar + 0.5);
    // The game's fade-in reaches 0.4 of full volume at 0.4 s: no click of the count-in before.
    std::vector<const DrumHit*> clicks, cornerHits;
    for (const DrumHit& h : l.song.drumHits) {
      if (h.time < firstCorner - 1e-6) clicks.push_back(&h);
      if (std::abs(h.time - firstCorner) < 1e-6) cornerHits.push_back(&h);
    }
    ASSERT_FALSE(clicks.empty());
    EXPECT_GE(clicks.front()->time, 0.4 - 1e-9);
    std::set<double> beats;
    // Hits sounding at the same instant collapse into one entry, so several drums on one beat
    // still count as one click.
    for (const DrumHit* h : clicks) beats.insert(h->time);
    EXPECT_EQ(beats.size(), 4u) << "one click a beat";
    // A clear hit: a crash and a loud kick together.
    bool crash = false, kick = false;
    // The crash and the kick are separate hits at the same time, so each flag is gathered over all
    // of them.
    for (const DrumHit* h : cornerHits) {
      crash = crash || h->role == HitRole::kCrash;
      kick = kick || (h->role == HitRole::kKick && h->velocity >= 110);
    }
    EXPECT_TRUE(crash && kick) << "the first corner's hit is not a crash on a loud kick";
  }
}

TEST_F(ComposedLevels, TapListIsPlayableAndEndsOneBeatAfterTheLastTap) {
  for (const Level& l : levels()) {
    SCOPED_TRACE("level " + std::to_string(l.descriptor.id));
    const ParsedTaps p = ParseTaps(l.tapsText);
    ASSERT_TRUE(p.wellFormed) << l.tapsText;
    EXPECT_EQ(l.tapsText.substr(0, 9), "0.000000\n");
    // One time for each character of the level string: index k means the same tap in both, which
    // the narrow section check below relies on.
    ASSERT_EQ(p.taps.size(), l.plan.level.size());
    for (size_t k = 1; k < p.taps.size(); ++k)
      EXPECT_GE(p.taps[k] - p.taps[k - 1], kMinTapGap - 1e-6) << "taps " << k - 1 << ", " << k;
    ASSERT_EQ(p.ends.size(), 1u);
    // Times are read back from text with six decimals, so the difference of two of them can be off
    // by about a millionth of a second.
    EXPECT_NEAR(p.ends[0] - p.taps.back(), 60.0 / l.descriptor.tempo, 2e-6);
    EXPECT_NE(l.tapsText.find("E "), std::string::npos);
    // The search for the newline starts at size - 2 to step over the one that ends the text. It
    // finds the end of the line before, and one past that is where the last line begins.
    EXPECT_EQ(l.tapsText.rfind("E "), l.tapsText.rfind('\n', l.tapsText.size() - 2) + 1)
        << "E is the last line";
    // Taps reach over the whole song: no straight longer than two bars.
    for (size_t k = 1; k < p.taps.size(); ++k)
      EXPECT_LE(p.taps[k] - p.taps[k - 1], 8 * 60.0 / l.descriptor.tempo + 1e-6);
    // Narrow sections: later levels only, a few, halfway between two taps, not before a jump.
    if (l.descriptor.id < 5) {
      EXPECT_TRUE(p.narrow.empty());
    }
    EXPECT_LE(p.narrow.size(), 4u);
    for (double z : p.narrow) {
      // The first tap later than the narrow section. The assertion rules out both ends of the
      // list, so taps k - 1 and k both exist and enclose z.
      const auto next = std::upper_bound(p.taps.begin(), p.taps.end(), z);
      ASSERT_TRUE(next != p.taps.begin() && next != p.taps.end()) << z;
      const size_t k = static_cast<size_t>(next - p.taps.begin());
      EXPECT_NEAR(z, (p.taps[k - 1] + p.taps[k]) / 2, 2e-6);
      EXPECT_NE(l.plan.level[k], '3') << "a narrow section right before a jump";
    }
  }
}

TEST_F(ComposedLevels, TapsGetDenserInLaterLevels) {
  // The start tap is not counted, and the time runs to the last tap rather than to the end of the
  // song.
  const auto perSecond = [](const Level& l) {
    return (l.plan.taps.size() - 1) / l.plan.taps.back();
  };
  const Level& first = levels().front();
  const Level& last = levels().back();
  EXPECT_GT(perSecond(last), 1.5 * perSecond(first));
  EXPECT_GE(first.plan.taps.size(), 50u);
  for (const Level& l : levels()) EXPECT_LE(l.plan.taps.size(), 260u) << l.descriptor.id;
}

// The track, rebuilt from the tap file alone and sampled every few units: no two stretches
// that are far apart along the track come near each other, nothing crosses, and the track
// keeps heading up the screen.
struct TrackSample {
  double x, y, along;
  size_t straight;
};

// Returns an empty string for a good track, otherwise a description of the first problem found.
// Straight k runs from tap k to the next tap, the last one to end, and its length is its time
// times speed. The checks go in order: heading while the track is laid, then distances between
// samples, then crossings, then the height reached.
std::string TrackProblem(const std::vector<double>& taps, double end, const std::string& level,
                         double speed) {
  std::vector<TrackSample> samples;
  std::vector<std::pair<double, double>> corners = {{0, 0}};
  double x = 0, y = 0, along = 0, heading = 0;
  for (size_t k = 0; k < taps.size(); ++k) {
    // The first tap sets off straight up; 3 and any other character keep the heading.
    if (k > 0) heading += level[k] == '1' ? 45 : level[k] == '2' ? -45 : 0;
    // Exactly sideways, 90, is still allowed. A third left turn in a row from straight up gives
    // 135, which would lead back down.
    if (std::abs(heading) > 90)
      return "heading " + std::to_string(heading) + " at tap " + std::to_string(k);
    const double length = speed * ((k + 1 < taps.size() ? taps[k + 1] : end) - taps[k]);
    const double rad = heading * M_PI / 180;
    // Heading 0 points along +y and positive headings lean to the left: 45 gives dx of about
    // -0.707 and dy of about 0.707.
    const double dx = -std::sin(rad), dy = std::cos(rad);
    for (double u = 0; u < length; u += 8)
      samples.push_back({x + dx * u, y + dy * u, along + u, k});
    x += dx * length;
    y += dy * length;
    along += length;
    corners.push_back({x, y});
  }
  for (size_t a = 0; a < samples.size(); ++a) {
    for (size_t b = a + 1; b < samples.size(); ++b) {
      // A straight and its neighbour meet at their corner, so their samples are bound to come
      // close; comparison starts two straights on.
      if (samples[b].straight < samples[a].straight + 2) continue;
      const double d = std::hypot(samples[a].x - samples[b].x, samples[a].y - samples[b].y);
      // The distance required grows with the way travelled between the samples, as points a short
      // way apart along the track cannot be far apart on the plane. 200 units along ask for 90,
      // and from about 422 units on the full 190 applies.
      const double allowed = std::min(190.0, 0.45 * (samples[b].along - samples[a].along));
      if (d < allowed)
        return "straights " + std::to_string(samples[a].straight) + " and " +
               std::to_string(samples[b].straight) + " come within " + std::to_string(d);
    }
  }
  // Twice the signed area of the triangle p, q, r: its sign tells on which side of the line
  // through p and q the point r lies.
  auto orient = [](auto p, auto q, auto r) {
    return (q.first - p.first) * (r.second - p.second) -
           (q.second - p.second) * (r.first - p.first);
  };
  for (size_t i = 0; i + 1 < corners.size(); ++i) {
    // Neighbouring straights share a corner, so the first candidate is two further on.
    for (size_t j = i + 2; j + 1 < corners.size(); ++j) {
      const double o1 = orient(corners[i], corners[i + 1], corners[j]);
      const double o2 = orient(corners[i], corners[i + 1], corners[j + 1]);
      const double o3 = orient(corners[j], corners[j + 1], corners[i]);
      const double o4 = orient(corners[j], corners[j + 1], corners[i + 1]);
      // Two segments cross when the ends of each lie on opposite sides of the other. A product of
      // zero, with an end exactly on the other's line, does not count as a crossing.
      if (o1 * o2 < 0 && o3 * o4 < 0)
        return "straights " + std::to_string(i) + " and " + std::to_string(j) + " cross";
    }
  }
  if (y <= 0) return "the track does not head up";
  return "";
}

TEST_F(ComposedLevels, NoTrackTouchesItself) {
  for (const Level& l : levels()) {
    const ParsedTaps p = ParseTaps(l.tapsText);
    // The track needs one end time to close its last straight, and the next line reads ends[0].
    ASSERT_EQ(p.ends.size(), 1u);
    EXPECT_EQ(TrackProblem(p.taps, p.ends[0], l.plan.level, l.descriptor.speed), "")
        << "level " << l.descriptor.id;
  }
}

TEST_F(ComposedLevels, SameDescriptorGivesTheSameBytes) {
  for (const Level& l : levels()) {
    std::string error;
    // Composing a second time in the same process also shows any state that one call would leave
    // behind for the next.
    const Song again = Compose(l.descriptor);
    auto plan = PlanLevel(again, l.descriptor, &error);
    ASSERT_TRUE(plan) << error;
    EXPECT_EQ(TapsFileText(*plan), l.tapsText) << "level " << l.descriptor.id;
    EXPECT_EQ(LevelJsonText(*plan, l.descriptor), l.jsonText) << "level " << l.descriptor.id;
  }
}

TEST_F(ComposedLevels, GeneratedTapFilesAreUpToDate) {
  for (const Level& l : levels()) {
    const fs::path dir = fs::path(ZIGBEAT_TEST_ASSETS) / "taps";
    const std::string id = std::to_string(l.descriptor.id);
    for (const auto& [name, text] :
         {std::pair{id + ".taps", l.tapsText}, {id + ".json", l.jsonText}}) {
      // Opened as binary so that line endings are compared too.
      std::ifstream in(dir / name, std::ios::binary);
      if (!in) continue;  // not generated yet
      std::stringstream s;
      s << in.rdbuf();
      EXPECT_EQ(s.str(), text) << name << " is stale: run zigbeat-compose --all";
    }
  }
}

TEST_F(ComposedLevels, SongsHaveEveryPartAndTheUsualSections) {
  for (const Level& l : levels()) {
    SCOPED_TRACE("level " + std::to_string(l.descriptor.id));
    // The set gathers the channels that have at least one note; a part that never plays is missing
    // from it.
    std::set<int> channels;
    for (const NoteEvent& n : l.song.notes) channels.insert(n.channel);
    for (int c : {kLeadChannel, kChordChannel, kBassChannel, kDrumChannel})
      EXPECT_TRUE(channels.count(c)) << "channel " << c;
    std::vector<SectionKind> kinds;
    for (const Section& s : l.song.sections) kinds.push_back(s.kind);
    // The order is fixed at both ends, count-in and intro first, outro and ending last. Between
    // them the test asks only that a verse, a chorus and a breakdown occur somewhere.
    EXPECT_EQ(kinds.front(), SectionKind::kCountIn);
    EXPECT_EQ(kinds[1], SectionKind::kIntro);
    EXPECT_EQ(kinds[kinds.size() - 2], SectionKind::kOutro);
    EXPECT_EQ(kinds.back(), SectionKind::kEnding);
    for (SectionKind k : {SectionKind::kVerse, SectionKind::kChorus, SectionKind::kBreakdown})
      EXPECT_NE(std::find(kinds.begin(), kinds.end(), k), kinds.end()) << SectionName(k);
    EXPECT_GE(l.song.duration, 60);
    EXPECT_LE(l.song.duration, 120);
    // The last tap is the closing hit, and the song rings on after the end of the track.
    EXPECT_NEAR(l.plan.taps.back(), l.song.finalDownbeat, 1e-5);
    EXPECT_GT(l.song.duration, l.plan.endTime + 1);
  }
}

// Song lengths stay in range for every tempo and requested length.
TEST(PlanSections, LengthStaysWithinOneToTwoMinutes) {
  for (double tempo : {90.0, 104.0, 123.0, 140.0, 160.0}) {
    for (double length : {60.0, 75.0, 97.0, 120.0}) {
      const auto sections = PlanSections(length, tempo);
      const int bars = sections.back().firstBar;  // the ending bar starts here
      // A bar of four beats lasts 240 / tempo seconds. At 120 BPM that is 2 s, so an ending that
      // starts at bar 28 gives 0.4 + 29.5 * 2 + 2.0 = 61.4 s.
      const double seconds = 0.4 + (bars + 1.5) * 240 / tempo + 2.0;
      EXPECT_GE(seconds, 60) << tempo << " BPM, " << length << " s";
      EXPECT_LE(seconds, 120) << tempo << " BPM, " << length << " s";
      // Within one four-bar unit of the request (the shortest song has a fixed minimum form).
      EXPECT_NEAR(seconds, length, 4 * 240 / tempo + 1) << tempo << " BPM, " << length << " s";
    }
  }
}

TEST(TrackShape, NodesFollowTheHeadingAndTheSpeed) {
  // Taps one second apart at speed 100 give three straights of 100 units, and three straights have
  // four nodes.
  const auto nodes = TrackNodes({0, 1, 2}, 3, "013", 100);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_NEAR(nodes[1].x, 0, 1e-9);
  EXPECT_NEAR(nodes[1].y, 100, 1e-9);
  EXPECT_NEAR(nodes[2].x, -100 / std::sqrt(2.0), 1e-9);  // '1' turns left (+45)
  EXPECT_NEAR(nodes[2].y, 100 + 100 / std::sqrt(2.0), 1e-9);
  // The third straight goes another 70.7 units to the left, to about -141.4.
  EXPECT_NEAR(nodes[3].x, -200 / std::sqrt(2.0), 1e-9);  // '3' keeps the heading
}

TEST(TrackShape, FoldedTrackIsCaughtAndZigZagPasses) {
  // Up, left, then back down beside the first straight: touching.
  const std::vector<Point> folded = {{0, 0}, {0, 1000}, {-120, 1000}, {-120, 0}};
  // Straights count from 0, so 2 is the one coming down, 120 units beside the first.
  EXPECT_EQ(FirstTouchingStraight(folded), 2);
  // Each step climbs 200 while x swings between 0 and -200, so the track never turns back down; -1
  // means that no straight touches another.
  std::vector<Point> zigzag = {{0, 0}};
  for (int i = 0; i < 30; ++i)
    zigzag.push_back({zigzag.back().x + (i % 2 ? 200 : -200), zigzag.back().y + 200});
  EXPECT_EQ(FirstTouchingStraight(zigzag), -1);
}

// Runs ChooseTurns on made-up tap times with 200 gaps and checks its result with TrackProblem, the
// same measure the composed levels must meet.
TEST(TrackShape, TurnsForEvenAndUnevenTapsGiveAClearTrack) {
  struct Case {
    const char* name;
    double firstGap, secondGap, speed;
  };
  for (const Case c : {Case{"even eighths", 0.19, 0.19, 700}, Case{"long and short", 1.2, 0.2, 450},
                       Case{"slow", 0.9, 0.9, 600}}) {
    std::vector<double> times = {0};
    // Even steps take firstGap and odd ones secondGap, so the uneven case alternates 1.2 s and 0.2
    // s.
    for (int i = 0; i < 200; ++i)
      times.push_back(times.back() + (i % 2 ? c.secondGap : c.firstGap));
    std::vector<bool> jumpOk(times.size(), false);
    // Jumps are permitted at taps 12, 27, 42 and so on; the check at the end makes sure that none
    // lands elsewhere.
    for (size_t k = 12; k < times.size(); k += 15) jumpOk[k] = true;
    // A fixed seed, made anew for each case, so the result does not depend on the cases before it.
    Rng rng(42);
    const auto level = ChooseTurns(times, times.back() + 0.5, jumpOk, c.speed, rng);
    ASSERT_TRUE(level) << c.name;
    EXPECT_EQ(TrackProblem(times, times.back() + 0.5, *level, c.speed), "") << c.name;
    EXPECT_EQ(level->find("33"), std::string::npos) << c.name;
    for (size_t k = 1; k < level->size(); ++k)
      if ((*level)[k] == '3') {
        EXPECT_TRUE(jumpOk[k]) << c.name << " tap " << k;
      }
  }
}

}  // namespace
}  // namespace zb::compose
