// The page has no zip library yet: a level file is neither written nor opened there, and
// says so in one line, so the page's build links the game's level-file commands.
#ifdef __EMSCRIPTEN__
#include <algorithm>
#include <cctype>

#include "import/level_file.h"
#include "import/level_file_store.h"

namespace zb {
namespace {
const char* const kNotInPage = "level files do not open in the browser yet";
}  // namespace

// The one real answer here beside the map names: "Song.ZIGBEAT" gives ".zigbeat" and passes, while
// a file called just ".zigbeat" has no extension and fails. The unsigned char keeps bytes over
// 0x7f from reaching tolower as negative values, which is undefined.
bool IsLevelFileName(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == kLevelFileExtension;
}

// 1 gives "maps/normal.json"; -1, like 3 and up, falls to "maps/map.json", so the table is not
// read out of its range.
std::string LevelFileMapName(int difficulty) {
  static const char* const names[] = {"easy", "normal", "hard"};
  return std::string("maps/") + (difficulty >= 0 && difficulty < 3 ? names[difficulty] : "map") +
         ".json";
}

std::optional<std::string> LevelFileBytes(const LevelFileContents&, std::string& error) {
  error = kNotInPage;
  return std::nullopt;
}

std::optional<LevelFileContents> ReadLevelFileBytes(std::string_view, const std::string& shown,
                                                    std::string& error) {
  error = shown + ": " + kNotInPage;
  return std::nullopt;
}

// Passes empty bytes on, as ReadLevelFileBytes looks at none; the file itself is not opened, and
// its name goes into the line.
std::optional<LevelFileContents> ReadLevelFile(const std::filesystem::path& file,
                                               std::string& error) {
  return ReadLevelFileBytes({}, file.filename().string(), error);
}

std::optional<LevelFileContents> ExportedContents(const std::filesystem::path&,
                                                  const std::filesystem::path&, int,
                                                  std::string& error) {
  error = kNotInPage;
  return std::nullopt;
}

// Called for its error line alone: the empty optional is dropped, and result.ok is not set here.
ImportResult OpenLevelFile(const std::filesystem::path&, const std::filesystem::path&,
                           const std::filesystem::path& file, bool, const ImportProgress&) {
  ImportResult result;
  ReadLevelFile(file, result.error);
  return result;
}

// The level's name is left aside, so each call gives "level.zigbeat".
std::string LevelFileNameFor(const std::string&) { return std::string("level") + kLevelFileExtension; }

std::string ExportedLine(int id, const std::filesystem::path& file) {
  return "exported level " + std::to_string(id) + " to " + file.string();
}

std::optional<std::filesystem::path> ReadExportedLine(const std::string&) { return std::nullopt; }

}  // namespace zb
#endif
