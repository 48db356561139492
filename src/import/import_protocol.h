#pragma once
// The lines between the game and the import it runs as a child (`zigbeat --import FILE`,
// `--retempo ID`): what the child prints, what the menu answers, and the name of the child's
// staging folder. Both ends write and read them only through these functions, so the two can
// never drift apart.
//
//   stdout  "importing:  45% laying the maps"               progress, 0 .. 100 %
//           "preview: 128 BPM, corners 96 141 203"           with --preview: the maps are laid
//                                                            and checked; the child waits
//           "imported level ID: NAME"                        kept (the difficulty asked for)
//           "already imported as level ID: NAME (...)"       the song is a level already
//           "laid again level ID at ×2"                      --retempo done
//   stderr  "zigbeat: error: MESSAGE"                        the one line of a failure
//   stdin   "keep" | "cancel"                                the answer to a preview (a closed
//                                                            stdin is "cancel")
//   folder  <levels>/.import-PID-TAG/                        the child's work while it runs
#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/player_catalogue.h"

namespace zb {

// What a laid and checked import is, shown before it is kept. A difficulty that gave no
// level has 0 corners.
struct ImportPreview {
  double bpm = 0;
  std::array<int, kDifficultyCount> corners{};  // easy, normal, hard
};

std::string ImportProgressLine(double done, const std::string& step);
std::string ImportPreviewLine(const ImportPreview& preview);
std::string ImportedLine(const PlayerLevel& level);
std::string AlreadyImportedLine(const PlayerLevel& level);
std::string RetempoedLine(int id, const std::string& tempoName);

// One stdout line of the child, read.
struct ImportLine {
  enum class Kind { kProgress, kPreview, kImported, kAlreadyImported, kRetempoed, kOther };
  Kind kind = Kind::kOther;
  double done = 0;        // kProgress: 0 .. 1
  std::string step;       // kProgress: what it is doing
  int id = 0;             // kImported: the new level; kAlreadyImported: the song's level;
                          // kRetempoed: the level laid again
  ImportPreview preview;  // kPreview
};
ImportLine ReadImportLine(const std::string& line);

// The child's failure as one stderr line: the game's error prefix (the one its log writes)
// and the message, made printable and short as the log makes it.
std::string ImportErrorLine(const std::string& message);
// The one line a failed child's stderr comes down to: its last error line, without the
// prefix; empty when it printed none (it crashed: whatever it wrote then is no line for the
// player).
std::string ImportFailureLine(const std::vector<std::string>& errLines);

// The menu's answer to a preview, and the child's reading of it: only "keep" keeps.
std::string PreviewAnswerLine(bool keep);
bool PreviewAnswerKeeps(std::string_view line);

// The staging folder of the import of process `pid`: ".import-PID-TAG" (TAG tells one import
// of the process from another). Every staging folder of `pid` starts with
// StagingFolderPrefix(pid); StagingFolderPid reads the pid back (nullopt: no staging folder).
std::string StagingFolderName(pid_t pid, const std::string& tag);
std::string StagingFolderPrefix(pid_t pid);
std::optional<long> StagingFolderPid(std::string_view name);

}  // namespace zb
