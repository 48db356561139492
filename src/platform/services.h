#pragma once
// The backends a world reaches: each is owned by the app (or a test) and outlives the
// world. Any of them may be null where a run has no such backend.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace zb {

class ProgressStore;
class AudioDevice;
class AudioClipCache;
class LinkOpener;
class TemplateLibrary;
namespace ads {
class AdNetwork;
}

struct Services {
  std::filesystem::path assets;  // root of the assets folder
  ProgressStore* store = nullptr;
  AudioDevice* audio = nullptr;
  AudioClipCache* clips = nullptr;
  LinkOpener* links = nullptr;
  TemplateLibrary* templates = nullptr;
  ads::AdNetwork* ads = nullptr;
  bool headless = false;
  // The level named on the command line (--author ID, --play ID); 0 when none. The one
  // path by which a chosen level reaches a scene: the authoring scene lays this level, and
  // a direct play run opens it.
  int chosenLevel = 0;
  // The audio offset named on the command line (--audio-offset MS), already in range; empty
  // when none. The one path by which it reaches play: a game started with it uses it in
  // place of the stored one.
  std::optional<int32_t> audioOffsetMs;
  // The ball follows its song's playback position. Off for a game recorded in a window: the
  // sound device's clock is not in the recording, so the ball keeps the frames' clock there,
  // and so does the game's replay.
  bool followSongClock = true;
};

}  // namespace zb
