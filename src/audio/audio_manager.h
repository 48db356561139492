#pragma once
// AUDIOMANAGER: the app-wide sound-effect player. One instance lives for the app run (the
// boot scene's); a later copy removes its own object and does nothing else. Every effect
// plays once on the manager's own AudioSource when isOnAudio is true, overlapping whatever
// already sounds there, and does nothing otherwise.
#include "platform/component.h"
#include "platform/ref.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_source.h"

namespace zb {

class AUDIOMANAGER : public Component {
  ZB_COMPONENT(AUDIOMANAGER)
 public:
  // The kept instance; empty before the first one wakes and once it is destroyed.
  static Ref<AUDIOMANAGER> ins;
  // Sound effects on. Set to true when the kept instance starts; the settings switch
  // toggles it. Not stored: on at every app start.
  static bool isOnAudio;

  // The AudioSource on this manager's own object, taken at start-up.
  Ref<AudioSource> aSource;
  // The six effects, wired in the scene (an empty clip is silent).
  AudioClip clipDie, clipWin, clipBuySong, clipEndGame, clipClick, clipPlay;

  // The six effects are also named methods ("ClipClick", ...), for controls and animation
  // events bound by name.
  AUDIOMANAGER();

  void ClipClick();
  void ClipBuySong();
  void ClipPlay();
  void ClipWin();
  void ClipDie();
  void ClipEndGame();

  void Awake() override;
  void Start() override;

 private:
  void PlayEffect(const AudioClip& clip);
};

}  // namespace zb
