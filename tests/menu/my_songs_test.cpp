// How a player's song name is cut to its card (the import's lines: import_protocol_test).
#include "menu/my_songs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/player_levels.h"

namespace zb {
namespace {

// A name is cut between characters, never inside one, and only when it is too long.
TEST(MySongsTest, ACardNameIsCutBetweenCharacters) {
  struct Case {
    const char* name;
    size_t maxChars;
    const char* shown;
  };
  const Case cases[] = {
      {"Night Drive", 18, "Night Drive"},
      {"exactly eighteen c", 18, "exactly eighteen c"},
      {"nineteen characters", 18, "nineteen characte\u2026"},
      {"\u00e9t\u00e9 \u00e0 Montr\u00e9al, la nuit", 10, "\u00e9t\u00e9 \u00e0 Mon\u2026"},
      {"\u266a\u266a\u266a\u266a", 3, "\u266a\u266a\u2026"},
      {"", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CardName(c.name, c.maxChars), c.shown) << c.name;
}

}  // namespace
}  // namespace zb
