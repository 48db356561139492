#pragma once
// The menu's shared calls: the click, the purchase sound, the diamond refresh and the
// store links. Each does nothing when what it needs is missing (a test world without the
// boot scene's managers, a run without a link opener).
#include <string>

namespace zb {

class World;

void PlayClick();
void PlayBuySong();
// MENUGAMEMANAGER::ins->UpdateDiamond(), when a menu is loaded.
void RefreshMenuDiamond();
// Opens a store link through the world's link opener.
void OpenStoreLink(World& world, const std::string& url);

}  // namespace zb
