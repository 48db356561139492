#include "audio/audio_manager.h"

#include "platform/game_object.h"
#include "platform/self_reference.h"
#include "platform/world.h"

namespace zb {

Ref<AUDIOMANAGER> AUDIOMANAGER::ins;
bool AUDIOMANAGER::isOnAudio = false;

AUDIOMANAGER::AUDIOMANAGER() {
  RegisterMethod("ClipClick", [this] { ClipClick(); });
  RegisterMethod("ClipBuySong", [this] { ClipBuySong(); });
  RegisterMethod("ClipPlay", [this] { ClipPlay(); });
  RegisterMethod("ClipWin", [this] { ClipWin(); });
  RegisterMethod("ClipDie", [this] { ClipDie(); });
  RegisterMethod("ClipEndGame", [this] { ClipEndGame(); });
}

void AUDIOMANAGER::Awake() {
  KeepFirst(ins, this);
}

void AUDIOMANAGER::Start() {
  // A copy is only removed at the end of its frame, after the next frame's start step may
  // already have reached it: it must not touch the shared switch.
  if (ins.get() != this) return;
  aSource = gameObject().GetComponent<AudioSource>();
  isOnAudio = true;
}

void AUDIOMANAGER::PlayEffect(const AudioClip& clip) {
  if (!isOnAudio || !aSource) return;
  aSource->PlayOneShot(clip);
}

void AUDIOMANAGER::ClipClick() {
  PlayEffect(clipClick);
}
void AUDIOMANAGER::ClipBuySong() {
  PlayEffect(clipBuySong);
}
void AUDIOMANAGER::ClipPlay() {
  PlayEffect(clipPlay);
}
void AUDIOMANAGER::ClipWin() {
  PlayEffect(clipWin);
}
void AUDIOMANAGER::ClipDie() {
  PlayEffect(clipDie);
}
void AUDIOMANAGER::ClipEndGame() {
  PlayEffect(clipEndGame);
}

}  // namespace zb
