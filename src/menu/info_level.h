#pragma once
// InfoLevel: one card of the menu's level list. It shows the level's id, name, best
// "% PERFECT" and lock state, grows and fades by its picture's world y every frame, and on a
// tap starts, buys or offers a video for its level.
//
// The card's texts and sprites are wired in the card template; `infoDataLevel` is set by
// the menu when it builds the card (a record of GetDataOnGame::listLevels, never owned).
#include <string>

#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

struct InfoDataLevel;
class Sprite;
class TextMesh;

class InfoLevel : public Component {
  ZB_COMPONENT(InfoLevel)
 public:
  const InfoDataLevel* infoDataLevel = nullptr;
  Ref<TextMesh> ID;
  Ref<TextMesh> NAMESONG;
  Ref<TextMesh> PERFECTPERCENT;
  Ref<TextMesh> PRICE;
  Ref<Sprite> light;
  Ref<Sprite> BG_Star;

  // Registers "LevelClick" for the card's button.
  InfoLevel();

  // Fills the texts and the lock display from the stored keys. Nothing without a record.
  void ShowInfoLevel();
  // Unlocked: start the level. Type 2: buy it when the diamonds cover the price (else the
  // add-gems pop-up). Type 1: a rewarded video through the ad manager. Otherwise nothing.
  void LevelClick();

  // The largest scale and the middle band's alpha (1.3 once the card has started).
  float maxScale() const { return scaleMax; }
  // The scale and alpha for a picture at world y (not clamped; see the .cpp).
  static float ScaleAt(float maxScale, float y);
  static float AlphaAt(float maxScale, float y);

  void Start() override;
  void Update() override;
  void Fields(FieldVisitor& v) override;

 private:
  void ShowDataLevel();
  void SetScale();
  void SetColor();

  float scaleMax = 1.3f;
};

}  // namespace zb
