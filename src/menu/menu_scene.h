#pragma once
// The menu scene ("MenuGame"): portrait 720 x 1280 design units under one screen-space
// layer. A header with the diamonds and the panel buttons; the scrolling list of level
// cards (child 0 of its content is the rate card, child k shipped level k's card, then the
// "MY SONGS" heading and the player's own songs); the cross-promotion panel; the character shop,
// map shop, missions, gifts and settings panels with the help and credits pages; the two pop-ups,
// the bar of a song being imported and the player's songs' two pop-ups; the two full-screen
// overlays.
namespace zb {

class World;

// Names of the scene's objects, for tests and tools.
inline constexpr const char* kMenuManagerObject = "MENUGAMEMANAGER";
inline constexpr const char* kMenuContentObject = "Content";
inline constexpr const char* kMySongsHeadingObject = "MySongsHeading";

// Builds the scene's objects into `world` (the scene builder registered as "MenuGame").
void BuildMenuScene(World& world);

// The prices of the character cards 0..16, in diamonds (0 and 1 are owned from the start).
int MenuCharacterPrice(int id);

}  // namespace zb
