// The comfort and access options: each read, a bad value named, --help names them all, and
// the host hands them to the run (where they win over the stored switches).
#include <gtest/gtest.h>

#include "app/game_host.h"
#include "app/options.h"
#include "data/comfort.h"

namespace zb {
namespace {

TEST(ComfortOptionsTest, ReadsEachSwitchAndLeavesTheOthersToTheStore) {
  auto r =
      ParseOptions({"--reduced-motion", "--low-flash", "--palette", "tritanopia", "--ui-scale=125",
                    "--steady-line", "--beat-pulse", "--no-vibration", "--prefers-reduced-motion"});
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_EQ(o.reducedMotion, true);
  EXPECT_EQ(o.lowFlash, true);
  EXPECT_EQ(o.palette, static_cast<int>(Palette::Tritanopia));
  EXPECT_EQ(o.uiScale, 125);
  EXPECT_EQ(o.steadyLine, true);
  EXPECT_EQ(o.beatPulse, true);
  EXPECT_EQ(o.vibration, false);
  EXPECT_TRUE(o.prefersReducedMotion);
  const Options none = ParseOptions({}).options;
  EXPECT_FALSE(none.reducedMotion || none.lowFlash || none.palette || none.uiScale ||
               none.steadyLine || none.beatPulse || none.vibration || none.prefersReducedMotion)
      << "a switch not named is the stored one";
  for (const char* name : {"standard", "deuteranopia", "protanopia", "tritanopia", "high-contrast"})
    EXPECT_EQ(ParseOptions({"--palette", name}).error, "") << name;
}

TEST(ComfortOptionsTest, BadValuesSayWhatIsAccepted) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--palette"},
       "--palette needs standard, deuteranopia, protanopia, tritanopia or high-contrast"},
      {{"--palette", "red-green"}, "--palette needs standard, deuteranopia"},
      {{"--palette", "Standard"}, "--palette needs"},
      {{"--ui-scale", "200"}, "--ui-scale needs 100, 125 or 150 (percent)"},
      {{"--ui-scale", "130"}, "--ui-scale needs 100, 125 or 150"},
      {{"--ui-scale", "big"}, "--ui-scale needs 100, 125 or 150"},
  };
  for (auto& c : cases) {
    auto r = ParseOptions(c.args);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.args[0] << ": " << r.error;
  }
  for (const char* option :
       {"--reduced-motion", "--low-flash", "--palette NAME", "--ui-scale", "--steady-line",
        "--beat-pulse", "--no-vibration", "--prefers-reduced-motion"})
    EXPECT_NE(UsageText().find(option), std::string::npos) << option;
}

TEST(ComfortOptionsTest, TheHostHandsThemToTheRun) {
  Options o = ParseOptions({"--headless", "--reduced-motion", "--palette", "high-contrast",
                            "--ui-scale", "150", "--steady-line"})
                  .options;
  o.memoryStore = true;
  GameHost host(o, ZIGBEAT_TEST_ASSETS);
  ASSERT_TRUE(host.ok());
  const RunParameters& run = host.world().run();
  EXPECT_EQ(run.reducedMotion, true);
  EXPECT_EQ(run.palette, static_cast<int>(Palette::HighContrast));
  EXPECT_EQ(run.uiScalePercent, 150);
  EXPECT_EQ(run.steadyLine, true);
  EXPECT_FALSE(run.lowFlash);
  EXPECT_TRUE(Comfort::ReducedMotion(host.world()));
  EXPECT_EQ(Comfort::PaletteFor(host.world()), Palette::HighContrast);
  EXPECT_EQ(Comfort::UiScalePercent(host.world()), 150);
  EXPECT_FALSE(Comfort::LowFlash(host.world())) << "the stored choice: off";
}

}  // namespace
}  // namespace zb
