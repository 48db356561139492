#pragma once
// The missions panel: MISSION with its infoMission cards. Goals are evaluated only when the
// panel is shown.
//
// Mission kinds by id: 1 reached on a first run; 2 some level with three stars; 3-5 a count
// of unlocked levels; 6-8 a count of owned characters among 1..15. A claim pays once.
#include <cstdint>

#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class GameObject;
class Sprite;
class TextMesh;
class infoMission;

class MISSION : public Component {
  ZB_COMPONENT(MISSION)
 public:
  // The missions panel of the loaded menu scene (set when the panel wakes).
  static Ref<MISSION> ins;
  Ref<GameObject> Content;  // children: the mission cards

  // Registers "ButtonMissionHide".
  MISSION();
  // Refreshes every mission card (every child of Content).
  void LoadMisson();
  void ButtonMissionHide();
  // Evaluates mission `id` for card `im` against the target `dieukien`.
  void setMission(int32_t id, infoMission& im, int32_t dieukien);

  void Awake() override;
  void Fields(FieldVisitor& v) override;
};

class infoMission : public Component {
  ZB_COMPONENT(infoMission)
 public:
  int32_t id = 0;
  int32_t iRewardDiamond = 0;
  int32_t iTargetMission = 0;
  Ref<Sprite> sprButtonClick;
  Ref<TextMesh> txtMissonOn;
  Ref<TextMesh> txtMissTarget;

  // Registers "ClickWatchAds" (the claim button).
  infoMission();
  void LoadInfo();
  void unlockMission();
  void getInfoMission(int32_t ketqua);
  // The claim: pays iRewardDiamond once, only while the mission is reached and unclaimed.
  void ClickWatchAds();

  void Fields(FieldVisitor& v) override;
};

}  // namespace zb
