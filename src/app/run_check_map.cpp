#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/game_rooms.h"
#include "app/play_report.h"
#include "app/replay_file.h"
#include "app/run_modes.h"
#include "data/get_data_on_game.h"
#include "data/text_asset.h"
#include "platform/log.h"

namespace zb {
namespace {

// A private folder (mode 0700) for the checks' stores, in the temporary folder ($TMPDIR).
// When that cannot hold one (missing, not a folder, not writable, not an absolute path), one
// warning line and /tmp instead; empty, after one error line, when neither can.
std::filesystem::path MakeTempStoreDir() {
  namespace fs = std::filesystem;
  auto makeIn = [](const fs::path& base, std::string& why) {
    std::string pattern = (base / "zigbeat-check-XXXXXX").string();
    // mkdtemp overwrites the X's in `pattern` with the name it made, so the pattern must be a
    // writable string of its own; errno is read straight after a failure.
    if (char* made = mkdtemp(pattern.data())) return fs::path(made);
    why = std::strerror(errno);
    return fs::path();
  };
  std::error_code ec;
  const fs::path chosen = fs::temp_directory_path(ec);
  std::string why;
  if (ec) {
    why = ec.message();
  } else if (!chosen.is_absolute()) {
    why = "not an absolute path";
  } else if (fs::path made = makeIn(chosen, why); !made.empty()) {
    return made;
  }
  const fs::path fallback = "/tmp";
  // On an error `chosen` is empty, so the warning uses words in place of a path.
  const std::string named = ec ? std::string("the temporary folder") : chosen.string();
  // When the chosen folder is already /tmp, the attempt above has failed there, so the warning and
  // the second try are skipped and `why` still holds that failure.
  if (chosen != fallback) {
    LogWarning("--check-map: " + named + " cannot hold the checks' stores (" + why + "); using " +
               fallback.string());
    if (fs::path made = makeIn(fallback, why); !made.empty()) return made;
  }
  LogError("--check-map: no temporary folder for the checks' stores (" + fallback.string() + ": " +
           why + ")");
  return {};
}

}  // namespace

int RunCheckMap(const Options& options, const std::filesystem::path& assets) {
  std::vector<int> levels;
  if (*options.checkMap > 0) {
    levels.push_back(*options.checkMap);
  } else {
    ResetGameRoomStatics();
    GetDataOnGame::getJsonDataLevel(LoadTextAsset(assets, "levels"));
    for (const InfoDataLevel& l : GetDataOnGame::listLevels) levels.push_back(l.id);
    ResetGameRoomStatics();
    if (levels.empty()) {
      LogError("the level file " + (assets / "levels.json").string() + " holds no levels");
      return 1;
    }
  }
  // The player's own progress is never touched: each check keeps a store of its own.
  const std::filesystem::path store = MakeTempStoreDir();
  if (store.empty()) return 1;
  bool allWon = true;
  for (int id : levels) {
    Options o = options;
    o.headless = true;
    o.play = id;
    o.autoplay = true;
    o.checkMap.reset();
    o.screenshot.reset();
    o.script.reset();
    o.ads = "nofill";
    o.noAds = true;  // a map check shows no ads: the end screen follows each game at once
    o.dataDir = (store / std::to_string(id)).string();
    if (!o.seed) o.seed = 1;
    PlayReport r;
    {
      ResetGameRoomStatics();
      GameHost host(o, assets);
      if (!host.ok()) return 1;
      r = PlayHeadless(host, id, nullptr, true, o.frames.value_or(PlayFrameCap(o.dt)), true);
    }
    ResetGameRoomStatics();
    const bool won = r.error.empty() && r.result == "win" && r.stars == 3;
    allWon = allWon && won;
    char line[512];
    if (!r.error.empty())
      std::snprintf(line, sizeof line, "level %d: cannot be played: %s", id, r.error.c_str());
    else if (r.result == "win")
      std::snprintf(line, sizeof line,
                    "level %d: win, %d stars, %d of %d taps perfect, narrowest %.1f units to a "
                    "track edge, frame_ms_max %.2f, load_ms_max %.2f",
                    id, r.stars, r.perfect, r.taps - 1, r.narrowest, r.frameMsMax, r.loadMsMax);
    else if (r.result == "die")
      std::snprintf(line, sizeof line,
                    "level %d: died at tap %d, narrowest %.1f units to a track edge", id, r.dieTap,
                    r.narrowest);
    else
      std::snprintf(line, sizeof line, "level %d: unfinished after %ld frames", id, r.frames);
    std::printf("%s\n", line);
    std::fflush(stdout);
  }
  std::error_code ec;
  std::filesystem::remove_all(store, ec);
  return allWon ? 0 : 1;
}

}  // namespace zb
