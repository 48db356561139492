#include "menu/shop_char.h"

#include "data/data_manager.h"
#include "menu/menu_calls.h"
#include "menu/menu_game_manager.h"
#include "platform/game_object.h"
#include "platform/sprite.h"

namespace zb {
namespace {

// Turns the frame one step and shows it.
void TurnFrame(float& angle, const Ref<GameObject>& frame) {
  angle = NextFrameAngle(angle);
  if (GameObject* f = frame.get()) f->SetEulerAngles({0, 0, angle});
}

}  // namespace

// -360 and 0 show the same turn: the cycle is 73 frames, as designed.
float NextFrameAngle(float angle) {
  return angle > -360 ? angle - 5 : 0;
}

// ---------------------------------------------------------------- SHOPCHAR

SHOPCHAR::SHOPCHAR() {
  RegisterMethod("ButtonShopCharHide", [this] { ButtonShopCharHide(); });
}

void SHOPCHAR::Fields(FieldVisitor& v) {
  v.Field("FrameSelected", FrameSelected);
}

void SHOPCHAR::Start() {
  idCharSelected = DATAMANAGER::getData(DATAMANAGER::KeyCharSelected);
  // A stored id with no card (a broken store) leaves the frame where the scene put it.
  if (GameObject* card = gameObject().GetChild(idCharSelected); card && FrameSelected) {
    Vec3 p = card->position();
    FrameSelected->SetPosition({p.x, p.y, p.z - 10});
  }
  angle = 0;
}

void SHOPCHAR::Update() {
  TurnFrame(angle, FrameSelected);
}

void SHOPCHAR::ButtonShopCharHide() {
  PlayClick();
  gameObject().SetActive(false);
}

// ---------------------------------------------------------------- InfoCharShop

InfoCharShop::InfoCharShop() {
  RegisterMethod("CharClick", [this] { CharClick(); });
}

void InfoCharShop::Fields(FieldVisitor& v) {
  v.Field("id", id);
  v.Field("price", price);
  v.Field("Frame", Frame);
  v.Field("FrameSelected", FrameSelected);
  v.Field("Price", Price);
}

void InfoCharShop::CheckUnlock() {
  if (DATAMANAGER::getData(DATAMANAGER::KeyLockChar + std::to_string(id)) == 1)
    setFrame(true, "frame_char");
  else
    setFrame(false, "frame_char_lock");
}

void InfoCharShop::setFrame(bool isUn, const std::string& nameSpr) {
  if (Sprite* f = Frame.get()) f->SetPicture(nameSpr);
  isUnlock = isUn;
  // The random card's price display is never touched.
  if (id != 0)
    if (GameObject* p = Price.get()) p->SetActive(!isUn);
}

void InfoCharShop::MoveFrameHere() {
  if (GameObject* f = FrameSelected.get()) {
    Vec3 p = gameObject().position();
    f->SetPosition({p.x, p.y, p.z - 10});
  }
}

void InfoCharShop::CharClick() {
  if (isUnlock) {
    PlayClick();
    MoveFrameHere();
    DATAMANAGER::setData(DATAMANAGER::KeyCharSelected, id);
    return;
  }
  if (DATAMANAGER::getData(DATAMANAGER::KeyDiamond) < price) {
    // As a song card does: the click and the offer of a video for more diamonds.
    PlayClick();
    if (MENUGAMEMANAGER* menu = MENUGAMEMANAGER::ins.get()) menu->setADDGEM(true);
    return;
  }
  PlayBuySong();
  if (!DATAMANAGER::UnlockChar(id, price)) {
    RefreshMenuDiamond();  // another game spent the diamonds meanwhile
    return;
  }
  MoveFrameHere();
  setFrame(true, "frame_char");
  RefreshMenuDiamond();
}

// ---------------------------------------------------------------- SHOPMAP

SHOPMAP::SHOPMAP() {
  RegisterMethod("ButtonShopMapHide", [this] { ButtonShopMapHide(); });
}

void SHOPMAP::Fields(FieldVisitor& v) {
  v.Field("FrameSelected", FrameSelected);
}

void SHOPMAP::Update() {
  TurnFrame(angle, FrameSelected);
}

void SHOPMAP::ButtonShopMapHide() {
  PlayClick();
  gameObject().SetActive(false);
}

}  // namespace zb
