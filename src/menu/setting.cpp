/*
 * Runs the settings panel's switches and pop-ups, and the rate card's fade. A switch handler flips
 * its state first, then redraws its sprite and label through SetLook, the same helper LoadSetting
 * uses to bring the three switches in line with that state. Sound and music live in static flags,
 * the hit-error choice in the data store. The other handlers click, then show or hide an object or
 * open the store link.
 */
#include "menu/setting.h"

#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "menu/info_level.h"
#include "menu/menu_calls.h"
#include "platform/game_object.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {
namespace {

void SetShown(const Ref<GameObject>& o, bool shown) {
  if (GameObject* g = o.get()) g->SetActive(shown);
}

}  // namespace

// ---------------------------------------------------------------- SETTING

SETTING::SETTING() {
  RegisterMethod("ButtonShop", [this] { ButtonShop(); });
  RegisterMethod("ButtonSFX", [this] { ButtonSFX(); });
  RegisterMethod("ButtonMusic", [this] { ButtonMusic(); });
  RegisterMethod("ButtonHitError", [this] { ButtonHitError(); });
  RegisterMethod("ButtonRate", [this] { ButtonRate(); });
  RegisterMethod("ButtonHelp", [this] { ButtonHelp(); });
  RegisterMethod("ButtonHelpHide", [this] { ButtonHelpHide(); });
  RegisterMethod("ButtonCreadit", [this] { ButtonCreadit(); });
  RegisterMethod("ButtonCreditHide", [this] { ButtonCreditHide(); });
  RegisterMethod("ButtonSettingHide", [this] { ButtonSettingHide(); });
}

void SETTING::Fields(FieldVisitor& v) {
  v.Field("HELP", HELP);
  v.Field("CREDIT", CREDIT);
  v.Field("REWARD", REWARD);
  v.Field("sprSFX", sprSFX);
  v.Field("sprMusic", sprMusic);
  v.Field("txtSFX", txtSFX);
  v.Field("txtMusic", txtMusic);
  v.Field("sprHitError", sprHitError);
  v.Field("txtHitError", txtHitError);
}

// Either pointer may be null: the sprite and the label are updated independently, so a switch
// wired with just one of them still works.
void SETTING::SetLook(Sprite* spr, TextMesh* txt, bool on) {
  if (spr) {
    spr->SetColor(on ? kSwitchOnColor : kSwitchOffColor);
    spr->SetPicture(on ? kSwitchOnPicture : kSwitchOffPicture);
  }
  if (txt) txt->SetText(on ? "On" : "Off");
}

void SETTING::LoadSetting() {
  SetLook(sprMusic.get(), txtMusic.get(), MUSICMANAGER::isOnMusic);
  SetLook(sprSFX.get(), txtSFX.get(), AUDIOMANAGER::isOnAudio);
  // The stored key means "off", so the test is inverted: 0 gives the On look.
  SetLook(sprHitError.get(), txtHitError.get(),
          DATAMANAGER::getData(DATAMANAGER::KeyHitErrorOff) == 0);
}

void SETTING::ButtonSFX() {
  AUDIOMANAGER::isOnAudio = !AUDIOMANAGER::isOnAudio;
  // The click is heard only when the effects have just been turned on.
  if (AUDIOMANAGER::isOnAudio) PlayClick();
  SetLook(sprSFX.get(), txtSFX.get(), AUDIOMANAGER::isOnAudio);
}

// The flag and the look change even when no music manager exists; just the volume call needs the
// instance.
void SETTING::ButtonMusic() {
  MUSICMANAGER::isOnMusic = !MUSICMANAGER::isOnMusic;
  SetLook(sprMusic.get(), txtMusic.get(), MUSICMANAGER::isOnMusic);
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get())
    music->SetVolumeMusic(MUSICMANAGER::isOnMusic ? 1 : 0);
  PlayClick();
}

void SETTING::ButtonHitError() {
  // Only the "off" choice is stored, so a store that never saw the switch shows the bar.
  const bool wasOff = DATAMANAGER::getData(DATAMANAGER::KeyHitErrorOff) != 0;
  DATAMANAGER::setData(DATAMANAGER::KeyHitErrorOff, wasOff ? 0 : 1);
  // The old "off" is the new "on". With 1 stored, wasOff is true, 0 is written and the switch
  // shows On; with 0 stored, 1 is written and it shows Off.
  SetLook(sprHitError.get(), txtHitError.get(), wasOff);
  PlayClick();
}

void SETTING::ButtonShop() {
  PlayClick();
  SetShown(REWARD, true);
}

void SETTING::ButtonRate() {
  PlayClick();
  OpenStoreLink(world(), GAMEMANAGER::urlRate);
}

void SETTING::ButtonHelp() {
  PlayClick();
  SetShown(HELP, true);
}

void SETTING::ButtonHelpHide() {
  PlayClick();
  SetShown(HELP, false);
}

void SETTING::ButtonCreadit() {
  PlayClick();
  SetShown(CREDIT, true);
}

void SETTING::ButtonCreditHide() {
  PlayClick();
  SetShown(CREDIT, false);
}

void SETTING::ButtonSettingHide() {
  PlayClick();
  gameObject().SetActive(false);
}

// ---------------------------------------------------------------- InfoRate

InfoRate::InfoRate() {
  RegisterMethod("RateClick", [this] { RateClick(); });
}

void InfoRate::Fields(FieldVisitor& v) {
  v.Field("ScaleIndex", ScaleIndex);
  v.Field("RateUs", RateUs);
  v.Field("Thank", Thank);
}

void InfoRate::RateClick() {
  PlayClick();
  OpenStoreLink(world(), GAMEMANAGER::urlRate);
}

// The level card's rule: the same unclamped scale and alpha by world y.
void InfoRate::Update() {
  GameObject* index = ScaleIndex.get();
  // Without the index object there is no height to work from, so the two texts keep their colour
  // as well.
  if (!index) return;
  // Scale and alpha both come from this one world height, read anew at each update, so the card
  // follows its position as it moves.
  const float y = index->position().y;
  const float s = InfoLevel::ScaleAt(scaleMax, y);
  const float a = InfoLevel::AlphaAt(scaleMax, y);
  index->SetLocalScale({s, s, s});
  if (auto* sprite = index->GetComponent<Sprite>()) sprite->SetColor({1, 1, 1, a});
  // The texts keep their own red, green and blue and take just the new alpha, whereas the sprite
  // above is set to white with that alpha. They fade even if the index object has no sprite.
  for (const Ref<TextMesh>* t : {&RateUs, &Thank})
    if (TextMesh* text = t->get()) text->SetColor({text->color.r, text->color.g, text->color.b, a});
}

}  // namespace zb
