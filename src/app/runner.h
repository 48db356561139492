#pragma once
// Runs the game: makes the host (store, devices, systems, world with every room) and hands
// it to the run mode the options ask for (run_modes.h).
#include <filesystem>
#include <string>

#include "app/options.h"

namespace zb {

// The assets folder: --assets, else ZIGBEAT_ASSETS, else the one installed beside the
// executable (../share/zigbeat/assets), else the source tree's.
std::filesystem::path FindAssets(const Options& options);

// The player's levels folder of this run: the one it was given (a check's own), the page's,
// else "<data dir>/levels".
std::filesystem::path PlayerLevelsFolder(const Options& options);

// With --play ID: empty when level ID is in the catalogue the boot screen will read (the
// shipped levels and the player's own), else the one line that says so and names the ids
// there are.
std::string PlayLevelError(const Options& options, const std::filesystem::path& assets);

// Returns the process exit code.
int RunGame(const Options& options);

}  // namespace zb
