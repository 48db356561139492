#pragma once
// The character shop (SHOPCHAR with one InfoCharShop per character) and the map shop
// (SHOPMAP). Both panels turn their selection frame by 5 degrees a frame.
//
// SHOPCHAR's children are the cards in id order (child k is character k's card) followed
// by one last child that is not a card (the panel's backdrop, title and close button).
#include <cstdint>
#include <string>

#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class GameObject;
class Sprite;

// One step of the turning frame: 0, -5, ..., -360, 0, ... (73 frames a cycle).
float NextFrameAngle(float angle);

class SHOPCHAR : public Component {
  ZB_COMPONENT(SHOPCHAR)
 public:
  Ref<GameObject> FrameSelected;

  // Registers "ButtonShopCharHide".
  SHOPCHAR();
  float frameAngle() const { return angle; }
  // Click, then hide the panel.
  void ButtonShopCharHide();

  // The first time the panel starts: the frame goes onto the selected character's card.
  void Start() override;
  void Update() override;
  void Fields(FieldVisitor& v) override;

 private:
  float angle = 0;
  int32_t idCharSelected = 0;
};

class InfoCharShop : public Component {
  ZB_COMPONENT(InfoCharShop)
 public:
  int32_t id = 0;     // character id; 0 is the random character
  int32_t price = 0;  // diamonds
  Ref<Sprite> Frame;
  Ref<GameObject> FrameSelected;
  Ref<GameObject> Price;

  // Registers "CharClick".
  InfoCharShop();
  bool unlocked() const { return isUnlock; }
  // The owned or locked look from "Key Lock Char" + id.
  void CheckUnlock();
  // Owned: select it. Locked and covered: buy and select it. Not covered: nothing at all.
  void CharClick();

  void Start() override { CheckUnlock(); }
  void Fields(FieldVisitor& v) override;

 private:
  void setFrame(bool isUn, const std::string& nameSpr);
  void MoveFrameHere();
  bool isUnlock = false;
};

class SHOPMAP : public Component {
  ZB_COMPONENT(SHOPMAP)
 public:
  Ref<GameObject> FrameSelected;

  // Registers "ButtonShopMapHide".
  SHOPMAP();
  float frameAngle() const { return angle; }
  void ButtonShopMapHide();

  void Start() override { angle = 0; }
  void Update() override;
  void Fields(FieldVisitor& v) override;

 private:
  float angle = 0;
};

}  // namespace zb
