// Level files from the command line: `--export ID FILE.zigbeat` writes one (its picture drawn
// by the map-picture renderer on a headless host), `--import FILE.zigbeat` opens one into the
// player's levels, with the import's own lines (import/import_protocol.h), so the menu reads
// an opening as it reads an import.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/map_picture.h"
#include "app/run_modes.h"
#include "import/import_protocol.h"
#include "import/level_file_store.h"
#include "platform/file_write.h"
#include "platform/log.h"
#include "platform/render/png_file.h"
#include "platform/store/progress_store.h"
#include "platform/utf8_text.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

// A zip archive begins with a local file header.
constexpr OutputKind kLevelFileOutput{"a level file", "PK\x03\x04"};
// The picture a level file carries: the map's start, a quarter of the size --render-map draws.
constexpr int kPictureColumns = 3, kPictureShrink = 4;

// Where the level file goes: FILE itself, or in a folder FILE, a file named after the level
// that is not there yet ("Name.zigbeat", "Name (2).zigbeat", ...).
fs::path ExportTarget(const fs::path& asked, const std::string& levelName) {
  std::error_code ec;
  if (!fs::is_directory(asked, ec)) return asked;
  const std::string file = LevelFileNameFor(levelName);
  const std::string stem = fs::path(file).stem().string();
  fs::path target = asked / file;
  for (int n = 2; fs::symlink_status(target, ec).type() != fs::file_type::not_found && n < 1000; ++n)
    target = asked / (stem + " (" + std::to_string(n) + ")" + kLevelFileExtension);
  return target;
}

}  // namespace

int RunExportLevel(GameHost& host) {
  const Options& options = host.options();
  const int id = *options.exportId;
  const fs::path asked = options.exportFile;
  std::error_code ec;
  if (!fs::is_directory(asked, ec) && !IsLevelFileName(asked)) {
    LogError("--export " + std::to_string(id) + ": " + asked.string() +
             " is no .zigbeat file (name it NAME.zigbeat, or give a folder)");
    return 1;
  }
  std::string error;
  std::optional<LevelFileContents> contents =
      ExportedContents(ResolveDataDir(options.dataDir), host.world().services().assets, id, error);
  if (!contents) {
    LogError("--export " + std::to_string(id) + ": " + error);
    return 1;
  }
  {
    // The renderer's own line ("level N, M nodes") is not this run's to print.
    std::optional<MapPicture> map = DrawMapPicture(host, contents->levels.front().id,
                                                   kPictureColumns);
    if (!map ||
        !gfx::EncodePngImage(ShrunkImage(map->image, kPictureShrink), contents->picture, error)) {
      LogError("--export " + std::to_string(id) + ": the map's picture could not be drawn" +
               (error.empty() ? "" : " (" + error + ")"));
      return 1;
    }
  }
  std::optional<std::string> bytes = LevelFileBytes(*contents, error);
  if (!bytes) {
    LogError("--export " + std::to_string(id) + ": " + error);
    return 1;
  }
  const fs::path target = ExportTarget(asked, contents->levels.front().name);
  if (!WriteOutputFile(target, kLevelFileOutput, *bytes, error, host.KeptFiles())) {
    LogError("--export " + std::to_string(id) + ": " + error);
    return 1;
  }
  std::printf("%s\n", ExportedLine(id, target).c_str());
  return 0;
}

int RunOpenLevelFile(const Options& options, const fs::path& assets) {
  const ImportResult result =
      OpenLevelFile(ResolveDataDir(options.dataDir), assets, *options.importSong,
                    options.importAgain, [](double done, const std::string& step) {
                      std::printf("%s\n", ImportProgressLine(done, step).c_str());
                      std::fflush(stdout);
                    });
  if (result.alreadyImported) {
    // Not a failure: the song is one of the player's levels. Nothing was written.
    std::printf("%s\n", AlreadyImportedLine(result.level).c_str());
    return 0;
  }
  if (!result.ok) {
    std::fprintf(stderr, "%s\n", ImportErrorLine(result.error).c_str());
    return 1;
  }
  std::printf("%s\n", ImportedLine(result.level).c_str());
  return 0;
}

}  // namespace zb
