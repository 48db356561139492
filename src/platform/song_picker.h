#pragma once
// The page's song picker: a phone has no file to drop on a window, so the page's menu has an
// ADD A SONG button that opens the phone's file picker for audio (web/shell.html's input
// "import-song"). The song picked reaches the game as a file dropped on the window does
// (Input::droppedFiles), written into the page's memory first. On the desktop there is none.
#include <string>

namespace zb {

bool HasSongPicker();
void OpenSongPicker();
// The page's OPEN A LEVEL: the picker for a level file (web/shell.html's input "open-level");
// the file picked reaches the game as a dropped file too.
void OpenLevelPicker();

// Where the page's export writes a level file before the page hands it to the browser as a
// download (web/import_worker_pre.js); empty on the desktop, which asks for its download folder.
std::string PageExportDir();

// Where the page keeps the player's levels (kept in the page's storage, not in the store's
// folder: web/page_import.js) and the songs picked; empty on the desktop.
std::string PagePlayerDataDir();

// The page's player levels changed in memory (a level removed, its maps laid again): the page
// writes them to its storage.
void PlayerLevelsChanged();

}  // namespace zb
