#pragma once
// The backends a world reaches: each is owned by the app (or a test) and outlives the
// world. Any of them may be null where a run has no such backend. What the run was asked
// for (the chosen level, an audio offset) is RunParameters.
#include <cstdint>
#include <filesystem>
#include <functional>

namespace zb {

class ProgressStore;
class AudioDevice;
class AudioClipCache;
class LinkOpener;
class TemplateLibrary;

struct Services {
  std::filesystem::path assets;  // root of the assets folder
  // The player's own levels, laid out like the assets (levels.json, Maps/, Musics/); empty
  // when there is none. A map or song the assets lack is looked for here.
  std::filesystem::path playerLevels;
  ProgressStore* store = nullptr;
  AudioDevice* audio = nullptr;
  AudioClipCache* clips = nullptr;
  LinkOpener* links = nullptr;
  TemplateLibrary* templates = nullptr;
  // The wall clock that dates what the game keeps (a game's record), in seconds since 1970;
  // empty: the system's. Tests give their own.
  std::function<int64_t()> wallClock;
};

}  // namespace zb
