#pragma once
// Runs the game: opens the store and the devices, builds the world with its systems,
// registers the game's scenes and components, loads the first scene and runs frames.
#include <filesystem>

#include "app/options.h"

namespace zb {

// The assets folder: --assets, else ZIGBEAT_ASSETS, else the one installed beside the
// executable (../share/zigbeat/assets), else the source tree's.
std::filesystem::path FindAssets(const Options& options);

// Returns the process exit code.
int RunGame(const Options& options);

}  // namespace zb
