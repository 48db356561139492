/*
 * Writes and reads the lines that pass between the menu and the import it runs as a child, and
 * names the child's staging folder. A writer and its reader share one prefix constant.
 * ReadImportLine takes the prefix off a view of the line, and the Eat helpers then take piece
 * after piece off its front, so the reader can check what is left. A line that fits no form comes
 * back as kOther.
 */
#include "import/import_protocol.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>

#include "platform/compat/charconv.h"
#include "platform/log.h"

namespace zb {
namespace {

constexpr std::string_view kProgressPrefix = "importing:";
constexpr std::string_view kPreviewPrefix = "preview: ";
constexpr std::string_view kImportedPrefix = "imported level ";
constexpr std::string_view kAlreadyImportedPrefix = "already imported as level ";
constexpr std::string_view kRetempoedPrefix = "laid again level ";
constexpr std::string_view kStagingPrefix = ".import-";
constexpr std::string_view kKeep = "keep", kCancel = "cancel";

// Without the prefix `text` stays as it was, so a caller can try one prefix after another. substr
// stops at the end of a shorter text, which then simply does not match.
bool Eat(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The whole number `text` starts with (blanks before it allowed), taken off it; nullopt when
// there is none.
std::optional<long> EatNumber(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  long value = 0;
  // from_chars accepts a minus sign and reports a number too large for a long, so the callers have
  // only the range left to check.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

// EatNumber's counterpart for a decimal: "128.00 BPM" gives 128 and leaves " BPM".
std::optional<double> EatDecimal(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = FromChars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

// A player's level id: past the shipped ones, and an int.
std::optional<int> EatLevelId(std::string_view& text) {
  const std::optional<long> id = EatNumber(text);
  // Both ends are checked while the id is still a long, before the cast to int could change it.
  if (!id || *id < kFirstPlayerLevelId || *id > INT32_MAX) return std::nullopt;
  return static_cast<int>(*id);
}

// `kind` is set last, so a line that breaks off halfway is still kOther, even with some corners
// filled in.
ImportLine ReadPreview(std::string_view text) {
  ImportLine read;
  const std::optional<double> bpm = EatDecimal(text);
  // Written as !(bpm > 0) so that a NaN, which compares false with everything, is refused too.
  if (!bpm || !(*bpm > 0) || !Eat(text, " BPM, corners")) return read;
  for (int& corners : read.preview.corners) {
    const std::optional<long> n = EatNumber(text);
    if (!n || *n < 0 || *n > INT32_MAX) return read;
    corners = static_cast<int>(*n);
  }
  if (!text.empty()) return read;
  read.preview.bpm = *bpm;
  read.kind = ImportLine::Kind::kPreview;
  return read;
}

}  // namespace

std::string ImportProgressLine(double done, const std::string& step) {
  char percent[8];
  // The 0.5 rounds, as the cast cuts off: 0.454 gives 45.9 and so 45, 0.456 gives 46.1 and so 46.
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(done * 100 + 0.5));
  return std::string(kProgressPrefix) + " " + percent + " " + step;
}

std::string ImportPreviewLine(const ImportPreview& preview) {
  char line[96];
  // ReadPreview looks for " BPM, corners" to the letter, then three numbers with blanks before
  // them: a change here needs the same change there.
  std::snprintf(line, sizeof line, "%.2f BPM, corners %d %d %d", preview.bpm, preview.corners[0],
                preview.corners[1], preview.corners[2]);
  return std::string(kPreviewPrefix) + line;
}

std::string ImportedLine(const PlayerLevel& level) {
  // The reader stops after the id, so the name may hold colons or digits.
  return std::string(kImportedPrefix) + std::to_string(level.id) + ": " + level.name;
}

std::string AlreadyImportedLine(const PlayerLevel& level) {
  return std::string(kAlreadyImportedPrefix) + std::to_string(level.id) + ": " + level.name +
         " (--again imports it once more)";
}

std::string RetempoedLine(int id, const std::string& tempoName) {
  return std::string(kRetempoedPrefix) + std::to_string(id) + " at " + tempoName;
}

ImportLine ReadImportLine(const std::string& line) {
  ImportLine read;
  std::string_view text = line;
  if (Eat(text, kProgressPrefix)) {
    const size_t percent = text.find('%');
    if (percent == std::string_view::npos) return read;
    std::string_view number = text.substr(0, percent);
    const std::optional<long> done = EatNumber(number);
    // The number must fill all the text before the '%': "45 x%" leaves " x" and is refused.
    if (!done || !number.empty()) return read;
    read.done = std::clamp(static_cast<double>(*done) / 100, 0.0, 1.0);
    read.kind = ImportLine::Kind::kProgress;
    // Skips the '%' and the blank after it; min keeps substr from throwing when the line ends at
    // the '%'.
    read.step = std::string(text.substr(std::min(text.size(), percent + 2)));
  } else if (Eat(text, kPreviewPrefix)) {
    return ReadPreview(text);
  } else {
    using K = ImportLine::Kind;
    // These three share one form, a prefix and then an id. No prefix is the start of another, so
    // their order does not matter.
    for (auto [prefix, kind] : {std::pair{kImportedPrefix, K::kImported},
                                {kAlreadyImportedPrefix, K::kAlreadyImported},
                                {kRetempoedPrefix, K::kRetempoed}}) {
      if (!Eat(text, prefix)) continue;
      const std::optional<int> id = EatLevelId(text);
      if (!id) return read;
      read.id = *id;
      read.kind = kind;
      return read;
    }
  }
  return read;
}

std::string ImportErrorLine(const std::string& message) {
  return std::string(kLogErrorPrefix) + Excerpt(message, kMaxLogLine);
}

std::string ImportFailureLine(const std::vector<std::string>& errLines) {
  const std::string_view prefix = kLogErrorPrefix;
  for (auto it = errLines.rbegin(); it != errLines.rend(); ++it)
    if (std::string_view(*it).substr(0, prefix.size()) == prefix) return it->substr(prefix.size());
  return {};
}

std::string PreviewAnswerLine(bool keep) {
  return std::string(keep ? kKeep : kCancel);
}

bool PreviewAnswerKeeps(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // typed on a terminal
  return line == kKeep;
}

std::string StagingFolderName(pid_t pid, const std::string& tag) {
  return StagingFolderPrefix(pid) + tag;
}

std::string StagingFolderPrefix(pid_t pid) {
  // The closing dash keeps the prefix of process 12 from fitting the folders of process 123.
  return std::string(kStagingPrefix) + std::to_string(pid) + "-";
}

std::optional<long> StagingFolderPid(std::string_view name) {
  if (!Eat(name, kStagingPrefix)) return std::nullopt;
  // Stops at the first character that is no digit: ".import-4321-a" gives 4321, and the tag is not
  // looked at.
  const std::optional<long> pid = EatNumber(name);
  return pid;
}

}  // namespace zb
