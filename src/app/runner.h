#pragma once
// Runs the game: makes the host (store, devices, systems, world with every room) and hands
// it to the run mode the options ask for (run_modes.h).
#include <filesystem>

#include "app/options.h"

namespace zb {

// The assets folder: --assets, else ZIGBEAT_ASSETS, else the one installed beside the
// executable (../share/zigbeat/assets), else the source tree's.
std::filesystem::path FindAssets(const Options& options);

// Returns the process exit code.
int RunGame(const Options& options);

}  // namespace zb
