#pragma once
// Assets that come after the game has started: the browser's page shows its first screen
// before the songs have been downloaded, and fetches them in the background (web/shell.html).
// On the desktop every asset is there from the start.
#include <string_view>

namespace zb {

// True while the asset at `assetPath` (relative to the assets, without extension:
// "Musics/3") is still on its way; asking moves it to the front of what the page fetches.
// Once it reads false the file is in place (or was never going to come). From the frame
// loop's thread.
bool AssetOnItsWay(std::string_view assetPath);

}  // namespace zb
