#pragma once
// The settings panel (SETTING: the sound and music switches, the rate, help, credits and
// rewards buttons) and the rate card (InfoRate), which grows and fades like a level card.
// The switches act on AUDIOMANAGER::isOnAudio and MUSICMANAGER::isOnMusic and are not
// stored: every launch starts with both on. A third switch, the play scene's hit-error bar,
// is stored (DATAMANAGER::KeyHitErrorOff holds 1 when it is off; on by default).
#include "platform/component.h"
#include "platform/math.h"
#include "platform/ref.h"

namespace zb {

class GameObject;
class Sprite;
class TextMesh;

// The switch looks: on is (0, 255, 244, 255) as designed, drawn as opaque cyan.
inline constexpr Color kSwitchOnColor{0, 255, 244, 255};
inline constexpr Color kSwitchOffColor{0.5f, 0.5f, 0.5f, 1};
// The switch's pictures: the knob on the right when on, on the left when off.
inline constexpr const char* kSwitchOnPicture = "switch_on";
inline constexpr const char* kSwitchOffPicture = "switch_off";

class SETTING : public Component {
  ZB_COMPONENT(SETTING)
 public:
  Ref<GameObject> HELP;
  Ref<GameObject> CREDIT;
  Ref<GameObject> REWARD;
  Ref<Sprite> sprSFX;
  Ref<Sprite> sprMusic;
  Ref<TextMesh> txtSFX;
  Ref<TextMesh> txtMusic;
  Ref<Sprite> sprHitError;
  Ref<TextMesh> txtHitError;

  // Registers the handlers below by name.
  SETTING();
  // The sound switches from the two flags, the hit-error switch from the store; no sound.
  void LoadSetting();
  void ButtonShop();
  void ButtonSFX();
  void ButtonMusic();
  // Turns the hit-error bar off or on and stores the choice at once; a click.
  void ButtonHitError();
  void ButtonRate();
  void ButtonHelp();
  void ButtonHelpHide();
  void ButtonCreadit();
  void ButtonCreditHide();
  void ButtonSettingHide();

  void Start() override { LoadSetting(); }
  void Fields(FieldVisitor& v) override;

 private:
  static void SetLook(Sprite* spr, TextMesh* txt, bool on);
};

class InfoRate : public Component {
  ZB_COMPONENT(InfoRate)
 public:
  Ref<GameObject> ScaleIndex;
  Ref<TextMesh> RateUs;
  Ref<TextMesh> Thank;

  // Registers "RateClick".
  InfoRate();
  // Click, then the game's store page.
  void RateClick();

  void Update() override;
  void Fields(FieldVisitor& v) override;

 private:
  float scaleMax = 1.3f;
};

}  // namespace zb
