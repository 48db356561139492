// The lines between the game and its import child: every line one end writes, the other
// reads back as it was meant; a line that is not quite one of them is read as nothing.
#include "import/import_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"

namespace zb {
namespace {

using K = ImportLine::Kind;

PlayerLevel Level(int id, const char* name) {
  PlayerLevel level;
  level.id = id;
  level.name = name;
  return level;
}

ImportPreview Preview(double bpm, int easy, int normal, int hard) {
  ImportPreview p;
  p.bpm = bpm;
  p.corners = {easy, normal, hard};
  return p;
}

// What the child writes comes back whole: the kind, the fraction, the step, the id, the
// preview's tempo (to the hundredth) and corners.
TEST(ImportProtocolTest, EveryLineTheChildWritesReadsBack) {
  struct Case {
    std::string line;
    K kind;
    double done;
    const char* step;
    int id;
    ImportPreview preview;
  };
  const Case cases[] = {
      {ImportProgressLine(0, "reading the song"), K::kProgress, 0, "reading the song", 0, {}},
      {ImportProgressLine(0.45, "laying the maps"), K::kProgress, 0.45, "laying the maps", 0, {}},
      {ImportProgressLine(1, "done"), K::kProgress, 1, "done", 0, {}},
      {ImportPreviewLine(Preview(128, 96, 141, 203)), K::kPreview, 0, "", 0,
       Preview(128, 96, 141, 203)},
      {ImportPreviewLine(Preview(93.456, 0, 88, 0)), K::kPreview, 0, "", 0,
       Preview(93.46, 0, 88, 0)},
      {ImportedLine(Level(10007, "Night Drive")), K::kImported, 0, "", 10007, {}},
      {ImportedLine(Level(10008, "a: b 50% importing: x")), K::kImported, 0, "", 10008, {}},
      {AlreadyImportedLine(Level(10002, "Night Drive")), K::kAlreadyImported, 0, "", 10002, {}},
      {RetempoedLine(10004, "\u00d72"), K::kRetempoed, 0, "", 10004, {}},
  };
  for (const Case& c : cases) {
    const ImportLine read = ReadImportLine(c.line);
    EXPECT_EQ(read.kind, c.kind) << c.line;
    EXPECT_DOUBLE_EQ(read.done, c.done) << c.line;
    EXPECT_EQ(read.step, c.step) << c.line;
    EXPECT_EQ(read.id, c.id) << c.line;
    EXPECT_NEAR(read.preview.bpm, c.preview.bpm, 1e-9) << c.line;
    EXPECT_EQ(read.preview.corners, c.preview.corners) << c.line;
  }
}

// Lines the child never writes, or writes cut, give the menu nothing to act on.
TEST(ImportProtocolTest, ALineThatIsNotQuiteOneIsReadAsNothing) {
  struct Case {
    const char* line;
    K kind;
    double done;
    int id;
  };
  const Case cases[] = {
      {"importing: 250% past the end", K::kProgress, 1, 0},
      {"importing: soon", K::kOther, 0, 0},
      {"importing: many% steps", K::kOther, 0, 0},
      {"importing: 4x% steps", K::kOther, 0, 0},
      {"imported level 12: a shipped id", K::kOther, 0, 0},
      {"imported level 99999999999999: too large", K::kOther, 0, 0},
      {"imported level x: Night Drive", K::kOther, 0, 0},
      {"laid again level : at x2", K::kOther, 0, 0},
      {"preview: 128.00 BPM, corners 96 141", K::kOther, 0, 0},
      {"preview: 128.00 BPM, corners 96 141 203 7", K::kOther, 0, 0},
      {"preview: 0 BPM, corners 96 141 203", K::kOther, 0, 0},
      {"preview: 128 BPM, corners 96 -1 203", K::kOther, 0, 0},
      {"preview: fast, corners 96 141 203", K::kOther, 0, 0},
      {"zigbeat: warning: preview: 128 BPM, corners 1 2 3", K::kOther, 0, 0},
      {"", K::kOther, 0, 0},
  };
  for (const Case& c : cases) {
    const ImportLine read = ReadImportLine(c.line);
    EXPECT_EQ(read.kind, c.kind) << c.line;
    EXPECT_DOUBLE_EQ(read.done, c.done) << c.line;
    EXPECT_EQ(read.id, c.id) << c.line;
  }
}

// The child's error line is the log's own error line: what the game's log writes (a failure
// deep in the import) and what the child writes last are read the same; the last one counts,
// warnings after it do not, and a crash's text is never shown.
TEST(ImportProtocolTest, AFailureComesDownToItsLastErrorLine) {
  using Lines = std::vector<std::string>;
  const std::string silent = "/a/b.ogg: the song is silent";
  EXPECT_EQ(ImportFailureLine({ImportErrorLine(silent)}), silent);
  EXPECT_EQ(ImportFailureLine({std::string(kLogErrorPrefix) + "first", ImportErrorLine(silent),
                               "zigbeat: warning: after"}),
            silent);
  // One line, whatever the message held.
  EXPECT_EQ(ImportFailureLine({ImportErrorLine("two\nlines")}), "two\\nlines");
  EXPECT_EQ(ImportFailureLine({"zigbeat: warning: only this", ""}), "");
  EXPECT_EQ(ImportFailureLine(Lines{"terminate called after throwing an instance of "
                                    "'nlohmann::json_abi_v3_11_2::detail::type_error'",
                                    "  what():  [json.exception.type_error.302] type must be "
                                    "number, but is string"}),
            "");
  EXPECT_EQ(ImportFailureLine(Lines{"Segmentation fault"}), "");
  EXPECT_EQ(ImportFailureLine(Lines{}), "");
}

// Only the menu's own "keep" keeps (typed on a terminal too); anything else cancels.
TEST(ImportProtocolTest, OnlyKeepKeeps) {
  EXPECT_TRUE(PreviewAnswerKeeps(PreviewAnswerLine(true)));
  EXPECT_FALSE(PreviewAnswerKeeps(PreviewAnswerLine(false)));
  EXPECT_TRUE(PreviewAnswerKeeps("keep\r"));
  for (const char* other : {"", "KEEP", "keep it", " keep", "yes"})
    EXPECT_FALSE(PreviewAnswerKeeps(other)) << other;
}

// The staging folder's name gives its process back, and every folder of one process starts
// with that process's prefix, never another's.
TEST(ImportProtocolTest, AStagingFolderNamesItsProcess) {
  for (const std::string tag : {"1", "17", "t3"}) {
    const std::string name = StagingFolderName(4242, tag);
    EXPECT_EQ(StagingFolderPid(name), 4242) << name;
    EXPECT_EQ(name.rfind(StagingFolderPrefix(4242), 0), 0u) << name;
    EXPECT_NE(name.rfind(StagingFolderPrefix(424), 0), 0u) << name;
  }
  EXPECT_EQ(StagingFolderPid("Maps"), std::nullopt);
  EXPECT_EQ(StagingFolderPid(".lock"), std::nullopt);
  EXPECT_EQ(StagingFolderPid(".import-"), std::nullopt);
  EXPECT_EQ(StagingFolderPid(".import-x-1"), std::nullopt);
}

}  // namespace
}  // namespace zb
