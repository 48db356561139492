// The comfort and access options: each read, --help names them all, and the host hands them
// to the run (where they win over the stored switches).
#include <gtest/gtest.h>

#include "app/game_host.h"
#include "app/options.h"
#include "data/comfort.h"

namespace zb {
namespace {

// Follows the comfort options from the command line to the answers the game acts on. ParseOptions
// fills an Options, GameHost passes its values to the run parameters of its world, and Comfort
// answers from that world. The first test stays with the parser and the help text; the other two
// go on to a headless host, so a value lost on the way shows up there.
TEST(ComfortOptionsTest, ReadsEachSwitchAndLeavesTheOthersToTheStore) {
  auto r = ParseOptions(
      {"--reduced-motion", "--low-flash", "--steady-line", "--prefers-reduced-motion"});
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_EQ(o.reducedMotion, true);
  EXPECT_EQ(o.lowFlash, true);
  EXPECT_EQ(o.steadyLine, true);
  EXPECT_TRUE(o.prefersReducedMotion);
  const Options none = ParseOptions({}).options;
  EXPECT_FALSE(none.reducedMotion || none.lowFlash || none.steadyLine || none.prefersReducedMotion)
      << "a switch not named is the stored one";
  for (const char* option : {"--reduced-motion", "--low-flash", "--steady-line",
                             "--prefers-reduced-motion", "--palette"})
    EXPECT_NE(UsageText().find(option), std::string::npos) << option;
}

TEST(ComfortOptionsTest, APaletteIsNamedAsTheHelpSpellsItAndAnyOtherNameIsRefused) {
  const std::pair<const char*, Palette> named[] = {{"standard", Palette::Standard},
                                                    {"deuteranopia", Palette::Deuteranopia},
                                                    {"protanopia", Palette::Protanopia},
                                                    {"tritanopia", Palette::Tritanopia},
                                                    {"high-contrast", Palette::HighContrast}};
  for (const auto& [name, palette] : named) {
    const ParseResult r = ParseOptions({"--palette", name});
    ASSERT_EQ(r.error, "") << name;
    // Options carries the palette as a number, so the enum value is cast before the comparison;
    // Comfort::PaletteFor gives the enum back.
    EXPECT_EQ(r.options.palette, static_cast<int>(palette)) << name;
  }
  // Names match in exact case: Standard is refused where standard is accepted. It is enough that
  // the error names the option; the rest of its wording is free.
  for (const char* wrong : {"Standard", "red-green", ""}) {
    const ParseResult r = ParseOptions({"--palette", wrong});
    EXPECT_NE(r.error.find("--palette"), std::string::npos) << "'" << wrong << "': " << r.error;
  }
  Options o = ParseOptions({"--headless", "--palette", "tritanopia"}).options;
  // GameHost takes its options in the constructor, so this has to be set first.
  o.memoryStore = true;
  GameHost host(o, ZIGBEAT_TEST_ASSETS);
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(Comfort::PaletteFor(host.world()), Palette::Tritanopia);
}

TEST(ComfortOptionsTest, TheHostHandsThemToTheRunInPlaceOfTheStoredOnes) {
  Options o = ParseOptions({"--headless", "--reduced-motion", "--steady-line"}).options;
  o.memoryStore = true;
  GameHost host(o, ZIGBEAT_TEST_ASSETS);
  ASSERT_TRUE(host.ok());
  const RunParameters& run = host.world().run();
  EXPECT_EQ(run.reducedMotion, true);
  EXPECT_EQ(run.steadyLine, true);
  EXPECT_FALSE(run.lowFlash);
  // The system's preference has an option of its own, --prefers-reduced-motion, and stays unset
  // when only --reduced-motion is given.
  EXPECT_FALSE(run.systemPrefersReducedMotion);
  EXPECT_TRUE(Comfort::ReducedMotion(host.world()));
  EXPECT_TRUE(Comfort::SteadyLine(host.world()));
  EXPECT_FALSE(Comfort::LowFlash(host.world())) << "the stored choice: off";
}

}  // namespace
}  // namespace zb
