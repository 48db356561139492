/*
 * Plays one song at a time on the object's AudioSource, with coroutines stepping its volume and
 * pitch. LoadMusic picks the clip a later play call uses. If the clip is still arriving, its id
 * and gain are kept, and Update repeats the load once it is there, then plays it if PlayMusic was
 * called meanwhile. Volumes reach the source through SetSourceVolume, which applies the song's
 * gain.
 */
#include "audio/music_manager.h"

#include <cmath>
#include <string>

#include "platform/asset_arrival.h"
#include "platform/game_object.h"
#include "platform/self_reference.h"
#include "platform/world.h"

namespace zb {

Ref<MUSICMANAGER> MUSICMANAGER::ins;
bool MUSICMANAGER::isOnMusic = false;

void MUSICMANAGER::Awake() {
  KeepFirst(ins, this);
}

void MUSICMANAGER::Start() {
  // A copy may reach the start step before its removal at the end of the frame: it must
  // not reset the switch or the shared song state.
  if (ins.get() != this) return;
  auSource = gameObject().GetComponent<AudioSource>();
  fVolumeShow = 0;
  SetSourceVolume(0);
  isOnMusic = true;
}

// fVolumeShow stays free of the gain: at 0.5 with a gain of 0.8 the source is given 0.4.
void MUSICMANAGER::SetSourceVolume(float volume) {
  if (auSource) auSource->SetVolume(volume * songGain_);
}

void MUSICMANAGER::LoadMusic(int id, float gain) {
  // A gain of 0 or less, of 100 or more, or NaN counts as 1.
  songGain_ = gain > 0 && gain < 100 ? gain : 1;
  // A new load drops a play request still waiting for the previous song.
  playWhenCome_ = false;
  if (AssetOnItsWay("Musics/" + std::to_string(id))) {
    comingId_ = id;
    comingGain_ = gain;
    SongPlay = {};
    return;
  }
  comingId_ = 0;
  SongPlay = LoadAudioClip(world(), "Musics/" + std::to_string(id));
}

void MUSICMANAGER::Update() {
  if (!comingId_ || AssetOnItsWay("Musics/" + std::to_string(comingId_))) return;
  // Read before LoadMusic, which clears the flag.
  const bool play = playWhenCome_;
  LoadMusic(comingId_, comingGain_);
  if (play) PlayMusic();
}

void MUSICMANAGER::PlayMusic() {
  // Comes before the switch test, so isOnMusic is judged when the song arrives, not when it was
  // asked for.
  if (comingId_) {
    playWhenCome_ = true;
    return;
  }
  if (!isOnMusic || !auSource) return;
  auSource->PlayOneShot(SongPlay);
  StartRoutine(ShowSong());
}

bool MUSICMANAGER::PlayMusic(int32_t audioOffsetMs, double sinceStartSeconds) {
  if (!isOnMusic || !auSource) return false;
  const double since =
      std::isfinite(sinceStartSeconds) && sinceStartSeconds > 0 ? sinceStartSeconds : 0;
  // With an offset of 200 ms and 0.05 s elapsed this is -0.15, so song and fade-in wait 0.15 s; an
  // offset of -200 ms gives 0.25, a start inside the song.
  const double start = since - audioOffsetMs / 1000.0;  // clip time to start at
  if (start == 0) {
    PlayMusic();
    return true;
  }
  auSource->PlayOneShotFrom(SongPlay, start);
  StartRoutine(ShowSong(start < 0 ? -start : 0));
  return true;
}

bool MUSICMANAGER::PlayMusicAt(double songSeconds, float tempo) {
  if (!isOnMusic || !auSource || !std::isfinite(songSeconds)) return false;
  auSource->Stop();
  auSource->SetTempo(tempo);
  // Keeps the shared level in step with the source, so a later HideSong fades down from 1.
  fVolumeShow = 1;
  SetSourceVolume(1);
  auSource->PlayOneShotFrom(SongPlay, songSeconds);
  return true;
}

std::optional<double> MUSICMANAGER::SongPosition() const {
  if (!auSource) return std::nullopt;
  return auSource->PlaybackSeconds();
}

void MUSICMANAGER::OffSong() {
  if (auSource) StartRoutine(HideSong());
}

void MUSICMANAGER::SongDie() {
  if (isOnMusic) StartRoutine(EffSongDie());
}

void MUSICMANAGER::SetVolumeMusic(int volume) {
  SetSourceVolume(static_cast<float>(volume));
}

// The steps add 32-bit floats one at a time, as the fades were tuned with; the end value
// is then set exactly.
Routine MUSICMANAGER::ShowSong(double delaySeconds) {
  if (delaySeconds > 0) co_await WaitForSeconds{delaySeconds};
  int i = 0;
  do {
    co_await WaitForSeconds{0.1};
    fVolumeShow += 0.1f;
    SetSourceVolume(fVolumeShow);
    i += 1;
  } while (i <= 9);
  fVolumeShow = 1;
  SetSourceVolume(1);
}

Routine MUSICMANAGER::HideSong() {
  // Tested once, on entry: switching music off during the fade does not end it.
  if (!isOnMusic) co_return;
  int i = 0;
  do {
    co_await WaitForSeconds{0.05};
    fVolumeShow -= 0.05f;
    SetSourceVolume(fVolumeShow);
    i += 1;
  } while (i <= 19);
  fVolumeShow = 0;
  SetSourceVolume(0);
  if (auSource) auSource->Stop();
}

Routine MUSICMANAGER::EffSongDie() {
  float pitch = 1;
  co_await WaitForSeconds{0.2};
  int i = 0;
  do {
    co_await WaitFrameTime{};
    pitch -= 0.05f;
    if (auSource) auSource->SetPitch(pitch);
    i += 1;
  } while (i <= 19);
  pitch = 1;
  if (auSource) {
    // The slow-down has brought the pitch close to 0; restoring it keeps the next song on this
    // source from starting slowed.
    auSource->SetPitch(pitch);
    auSource->Stop();
  }
}

}  // namespace zb
