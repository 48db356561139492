#pragma once
// Start-up marks: with ZIGBEAT_STARTUP_REPORT set, each stage of start-up (the window
// opened, the boot scene built, ...) logs one line with the steady-clock moment it ended
// (CLOCK_MONOTONIC, which a launcher compares with its own start: scripts/startup_time
// --stages). Without it a mark costs one look at a cached flag.

namespace zb {

void MarkStartup(const char* stage);

}  // namespace zb
