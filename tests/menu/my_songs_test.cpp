// What the menu reads from the importing game's lines, and how a player's song name is cut
// to its card.
#include "menu/my_songs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/player_levels.h"

namespace zb {
namespace {

// The importer's progress and result lines become the bar's fraction and the new level's id;
// anything else is passed over.
TEST(MySongsTest, TheImporterLinesGiveTheBarAndTheNewLevel) {
  struct Case {
    const char* line;
    ImportLine::Kind kind;
    double done;
    const char* step;
    int id;
  };
  using K = ImportLine::Kind;
  const Case cases[] = {
      {"importing:   0% reading the song", K::kProgress, 0, "reading the song", 0},
      {"importing:  45% choosing the taps and turns", K::kProgress, 0.45,
       "choosing the taps and turns", 0},
      {"importing: 100% done", K::kProgress, 1, "done", 0},
      {"importing: 250% past the end", K::kProgress, 1, "past the end", 0},
      {"imported level 10004: Night Drive", K::kImported, 0, "", 10004},
      {"already imported as level 10002: Night Drive (--again imports it once more)",
       K::kAlreadyImported, 0, "", 10002},
      {"imported level 12: a shipped id", K::kOther, 0, "", 0},
      {"imported level 99999999999999: too large", K::kOther, 0, "", 0},
      {"importing: soon", K::kOther, 0, "", 0},
      {"importing: many% steps", K::kOther, 0, "", 0},
      {"imported level x: Night Drive", K::kOther, 0, "", 0},
      {"", K::kOther, 0, "", 0},
  };
  for (const Case& c : cases) {
    const ImportLine read = ReadImportLine(c.line);
    EXPECT_EQ(read.kind, c.kind) << c.line;
    EXPECT_DOUBLE_EQ(read.done, c.done) << c.line;
    EXPECT_EQ(read.step, c.step) << c.line;
    EXPECT_EQ(read.id, c.id) << c.line;
  }
}

// What the importing game prints is what the menu reads: the lines have one definition.
TEST(MySongsTest, TheImportersOwnLinesReadBack) {
  PlayerLevel level;
  level.id = 10007;
  level.name = "Night Drive";
  const ImportLine progress = ReadImportLine(ImportProgressLine(0.45, "laying the map"));
  EXPECT_EQ(progress.kind, ImportLine::Kind::kProgress);
  EXPECT_DOUBLE_EQ(progress.done, 0.45);
  EXPECT_EQ(progress.step, "laying the map");
  const ImportLine imported = ReadImportLine(ImportedLine(level));
  EXPECT_EQ(imported.kind, ImportLine::Kind::kImported);
  EXPECT_EQ(imported.id, 10007);
  const ImportLine already = ReadImportLine(AlreadyImportedLine(level));
  EXPECT_EQ(already.kind, ImportLine::Kind::kAlreadyImported);
  EXPECT_EQ(already.id, 10007);
}

// The pop-up shows the import's own error line, without the program's prefix, even when
// warnings came after it; what a crashed import wrote (an exception's text) is never shown.
TEST(MySongsTest, AFailedImportComesDownToItsErrorLine) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(ImportFailureLine({"zigbeat: warning: slow disk",
                               "zigbeat: error: /a/b.ogg: the song is silent",
                               "zigbeat: warning: after"}),
            "/a/b.ogg: the song is silent");
  EXPECT_EQ(ImportFailureLine({"zigbeat: warning: only this", ""}), "");
  EXPECT_EQ(ImportFailureLine(Lines{"terminate called after throwing an instance of "
                                    "'nlohmann::json_abi_v3_11_2::detail::type_error'",
                                    "  what():  [json.exception.type_error.302] type must be "
                                    "number, but is string"}),
            "");
  EXPECT_EQ(ImportFailureLine(Lines{"Segmentation fault"}), "");
  EXPECT_EQ(ImportFailureLine(Lines{}), "");
}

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
