#pragma once
// Batch authoring: lays a level's map from a file of tap times, headless, with the real
// authoring scene, and writes Maps/ID.json. Same file, same map, byte for byte.
#include <deque>
#include <iostream>
#include <string>

#include "data/info_data_level.h"

namespace zb {

class World;

// Where a run's results go besides the map file. A run that lays a map for a song being
// imported writes no line and reads its level into a catalogue of its own, so the process
// it runs in keeps its output and its catalogue as they were.
struct BatchAuthoringOutput {
  std::ostream* summary = &std::cout;  // the summary line; null: none
  // What the authoring scene reads the level files into; null: the app's catalogue
  // (GetDataOnGame::listLevels).
  std::deque<InfoDataLevel>* catalogue = nullptr;
};

// The taps file has one event per line: a time in seconds since the start tap, optionally
// preceded by Z or E for those keys ("Z 12.5"); blank lines and lines starting with '#'
// are skipped. The first event is the start tap; times lie within an hour (a time past
// 3600 s, or more than that after the start tap, is a bad line), and the file must hold an
// E, or nothing is laid or saved. The start tap is pressed at frame
// kBatchStartTapFrame, each later event at the first frame whose time since the start tap
// reaches the event's time (a second press of one kind due in one frame waits for the
// next frame). Frames last `dt` seconds; the run ends one frame after the last event.
// Then the map root is saved as Maps/ID.json and one summary line goes to `output.summary`.
//
// `world` must have the track room registered and a template library in its services.
// Returns the process exit code: 0, or 1 after one line naming FILE:LINE (a bad line) or
// what else stopped the run (no E, a frame time too short for the taps, a map the builder
// would not save).
int RunBatchAuthoring(World& world, int levelId, const std::string& tapsFile, double dt,
                      const BatchAuthoringOutput& output = {});

inline constexpr long kBatchStartTapFrame = 2;

}  // namespace zb
