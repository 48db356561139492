#pragma once
// MENUGAMEMANAGER: the menu scene's manager. When the scene starts it builds one card per
// level of the catalogue, scrolls to the level played last and plays its song, shows the
// diamonds, asks for the first-menu interstitial, fades the black overlay out (25 steps,
// ending at alpha 0.04) and slides the cross-promotion panel in (x 475 to 255, 45 steps).
// It opens the menu's panels and pop-ups and starts a level through the how-to-play fade.
//
// Every field but xOldAdsMyGame is wired by the scene. Content is the scroll area's
// content and its layout container: its child k is shipped level k's card, child 0 a fixed
// card ahead of them (the rate card); the player's own songs follow (MySongs).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/ref.h"
#include "platform/routine.h"

namespace zb {

class GameObject;
struct InfoDataLevel;
class ObjectTemplate;
class ScrollArea;
class Sprite;
class TextMesh;

// The content length each card adds to the scroll area (its item height, too).
inline constexpr float kMenuCardLength = 500;
// Where the scroll step puts the chosen card (world y).
inline constexpr float kMenuCardRestY = 100;

// A count as the header shows it: in full below a million, else shortened to one decimal
// ("1.2M", "2.1B"), so that any balance fits before the shop button.
std::string ShortCount(int64_t count);

class MENUGAMEMANAGER : public Component {
  ZB_COMPONENT(MENUGAMEMANAGER)
 public:
  static Ref<MENUGAMEMANAGER> ins;

  Ref<TextMesh> txtDiamondMenu;
  Ref<GameObject> SHOPCHAR;
  Ref<GameObject> SHOPMAP;
  Ref<GameObject> SETTING;
  Ref<GameObject> MISSIONS;
  Ref<GameObject> REWARDS;
  Ref<GameObject> CONNECTFAIL;
  Ref<GameObject> ADDGEM;
  Ref<GameObject> LevelL;  // card templates (inactive objects of the scene)
  Ref<GameObject> LevelR;
  Ref<GameObject> Content;
  Ref<GameObject> ADSMYGAME;
  Ref<ScrollArea> scrollArea;
  Ref<Sprite> BGLoadMenu;
  Ref<Sprite> BGLoadHowToPlay;

  // Registers the button handlers by name.
  MENUGAMEMANAGER();
  ~MENUGAMEMANAGER() override;

  int32_t adsPanelRestX() const { return xOldAdsMyGame; }

  // Called only by the opening routine (public for tests).
  void LoadDataMenu();
  // A card for `level` at the end of the list (a left or right card by its place), filled
  // in; null when no card can be made.
  GameObject* AddLevelCard(const InfoDataLevel& level);
  // The list's card of level `id`, or null.
  GameObject* CardOf(int32_t id) const;
  // A level card has stored the chosen level: the play sound and the how-to-play fade.
  void LevelClickPlayGame();
  Routine LoadHowToPlay();
  void UpdateDiamond();
  void setConnectFailed(bool isTrue);
  void setADDGEM(bool isTrue);

  void ButtonShopCharShow();
  void ButtonShopMapShow();
  void ButtonSettingShow();
  void ButtonMissionShow();
  void ButtonRewardShow();
  void OFFConnectFail();
  void OFFAddGemFail();
  void ADDGemClick();
  void ButtonDownloadMyGame();
  void ButtonCloseMyGame();

  void Awake() override;
  void Start() override;

 private:
  Routine OpenMenu();
  GameObject* CopyCard(GameObject& cardTemplate, std::shared_ptr<const ObjectTemplate>& cache);

  int32_t xOldAdsMyGame = 475;
  std::shared_ptr<const ObjectTemplate> levelLTemplate_, levelRTemplate_;
};

}  // namespace zb
