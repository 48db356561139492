#pragma once
// The ways a run of the game is driven. Each takes a ready host and returns the process
// exit code.
#include "app/game_host.h"

namespace zb {

// Real time at the display's pace, in the host's window, from `firstScene` until the
// window is closed.
int RunWindowed(GameHost& host, const char* firstScene);

// Fixed frame time (--dt), scripted input (--script), --frames frames from `firstScene`,
// then the screenshot (--screenshot) when one is asked for.
int RunHeadless(GameHost& host, const char* firstScene);

// `--author ID --taps FILE`: lays and saves level ID's map from a list of tap times.
int RunAuthorBatch(GameHost& host);

// `--render-map ID FILE`: level ID's whole map as one PNG (needs a headless host).
int RunRenderMap(GameHost& host);

}  // namespace zb
