/*
 * Each call looks up its manager or service at the moment of use and keeps no pointer between
 * calls, so callers need no null checks of their own.
 */
#include "menu/menu_calls.h"

#include "audio/audio_manager.h"
#include "menu/menu_game_manager.h"
#include "platform/links/link_opener.h"
#include "platform/world.h"

namespace zb {

void PlayClick() {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipClick();
}

void PlayBuySong() {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipBuySong();
}

void RefreshMenuDiamond() {
  if (MENUGAMEMANAGER* menu = MENUGAMEMANAGER::ins.get()) menu->UpdateDiamond();
}

void OpenStoreLink(World& world, const std::string& url) {
  if (LinkOpener* links = world.services().links) links->Open(url);
}

}  // namespace zb
