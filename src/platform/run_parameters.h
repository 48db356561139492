#pragma once
// RunParameters: what this run of the game was asked for (its command line), as the scenes
// read it. The app (a run mode) sets them before the first scene; the game only reads them
// (World::run()). The backends a run stands on are Services, not these.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zb {

struct RunParameters {
  // The level named on the command line (--author ID, --play ID); 0 when none. The one
  // path by which a chosen level reaches a scene: the authoring scene lays this level, and
  // a direct play run opens it.
  int chosenLevel = 0;
  // The audio offset named on the command line (--audio-offset MS), already in range; empty
  // when none. A game started with it uses it in place of the stored one.
  std::optional<int32_t> audioOffsetMs;
  // The ball follows its song's playback position. Off for a game recorded in a window: the
  // sound device's clock is not in the recording, so the ball keeps the frames' clock there,
  // and so does the game's replay.
  bool followSongClock = true;
  // The command that imports a song dropped onto the window, the song's path to follow it
  // (the game itself with --import, on this run's assets and data folder); empty when this
  // run cannot import.
  std::vector<std::string> importCommand;
  // A file the game was opened with (a double click on a level file or a song): the menu
  // imports it once, as if it had been dropped onto the window. Empty when none.
  std::string openOnMenu;
  // The boot screen ends with "TAP TO START" and waits for that tap before the menu: a
  // browser lets a page sound only after a gesture, and this tap is it.
  bool tapToStart = false;
  // The run shows no ads (--no-ads, a map check, an import's check, a replay of a game
  // without ads, a game recorded in a window): the ad manager initialises and requests
  // nothing, the menu asks for no interstitial and the end screen follows every game at once.
  bool noAds = false;
  // The comfort switches named on the command line (--reduced-motion, --low-flash,
  // --steady-line, --palette), in place of the stored ones; empty when not named. The
  // palette is the data room's Palette as a number.
  std::optional<bool> reducedMotion, lowFlash, steadyLine;
  std::optional<int32_t> palette;
  // The system asks for less motion (the browser's prefers-reduced-motion): reduced motion
  // follows it until the player sets the switch.
  bool systemPrefersReducedMotion = false;
};

}  // namespace zb
