#pragma once
// What the import tests share: the player's level store on a data folder of the test's own,
// the game's own autoplay check, and how near the corners of a map lie to heard onsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "app/replay_file.h"
#include "app/run_modes.h"
#include "audio_probe.h"
#include "import/player_levels.h"
#include "map_corners.h"
#include "temp_dir.h"

namespace zb::import_test {

namespace fs = std::filesystem;

inline fs::path Assets() {
  return ZIGBEAT_TEST_ASSETS;
}

// Imports `song` into the data folder `data`, checked by autoplay at every frame rate when
// `checked`.
inline ImportResult ImportSong(const fs::path& data, const fs::path& song,
                               ImportDifficulty difficulty = ImportDifficulty::kNormal,
                               bool checked = true, bool again = false) {
  ImportRequest request;
  request.song = song;
  request.difficulty = difficulty;
  request.again = again;
  if (checked)
    request.check = [](const fs::path& folder, const std::vector<int>& ids) {
      return AutoplayWinsEverywhere(Assets(), folder, ids);
    };
  return PlayerLevelStore(data, Assets()).Import(request);
}

// Level `id` of the data folder `data` played headless by autoplay at 60 frames a second,
// without ads, on a host of its own: its report.
inline PlayReport PlayPlayerLevel(const fs::path& data, int id) {
  Options o;
  o.headless = true;
  o.play = id;
  o.autoplay = true;
  o.noAds = true;
  o.seed = 1;
  o.dataDir = data.string();
  o.dt = 1.0 / 60;
  PlayReport r;
  ResetGameRoomStatics();
  {
    GameHost host(o, Assets());
    r = PlayHeadless(host, id, nullptr, true, PlayFrameCap(o.dt), false);
  }
  ResetGameRoomStatics();
  return r;
}

// Song time of every corner of the imported level's map (the start tap starts the song).
inline std::vector<double> CornerTimes(const fs::path& data, const PlayerLevel& level) {
  std::ifstream in(PlayerLevelStore::FolderIn(data) / "Maps" /
                   (std::to_string(level.id) + ".json"));
  const nlohmann::json map = nlohmann::json::parse(in, nullptr, false);
  return test::CornerArrivalSeconds(map, level.speed);
}

// The share of `corners` with an onset heard in `song` within `tolerance`, and the worst
// corner's distance to its nearest onset.
struct CornerFit {
  double share = 0;
  double worst = 0;
};
inline CornerFit FitToOnsets(const std::vector<double>& corners, const fs::path& song,
                             double tolerance) {
  CornerFit fit;
  auto sound = compose::test::LoadSound(song.string());
  if (!sound || corners.empty()) return fit;
  const std::vector<double> onsets = compose::test::DetectOnsets(sound->samples, sound->rate);
  size_t near = 0;
  for (double c : corners) {
    auto it = std::lower_bound(onsets.begin(), onsets.end(), c);
    double d = 1e9;
    if (it != onsets.end()) d = std::min(d, *it - c);
    if (it != onsets.begin()) d = std::min(d, c - *(it - 1));
    if (d <= tolerance) ++near;
    fit.worst = std::max(fit.worst, d);
  }
  fit.share = static_cast<double>(near) / static_cast<double>(corners.size());
  return fit;
}

// Every file under `folder`, relative to it, sorted: what a run left behind.
inline std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    files.push_back(fs::relative(e.path(), folder, ec).string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace zb::import_test
