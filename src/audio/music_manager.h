#pragma once
// MUSICMANAGER: the app-wide song player. One instance lives for the app run (the boot
// scene's); a later copy removes its own object and does nothing else. All songs play on
// the AudioSource of the manager's own object, separate from the effect source, and are
// shaped by three routines that run on the kept manager, so they go on across scene loads:
//   ShowSong   fade-in:  every 0.1 s fVolumeShow += 0.1 (10 steps), then exactly 1
//   HideSong   fade-out: every 0.05 s fVolumeShow -= 0.05 (20 steps), then 0 and stop
//   EffSongDie slow-down: 0.2 s, then pitch -= 0.05 once per frame-time wait (20 steps),
//              then stop and pitch 1
// Nothing stops a running routine when another starts: ShowSong and HideSong both step the
// shared fVolumeShow. The source clamps its volume to 0..1, so fVolumeShow may pass 1
// (a song started over a song at full volume steps it up to 2) while the source stays at 1.
#include <cstdint>
#include <optional>

#include "platform/component.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_source.h"

namespace zb {

class MUSICMANAGER : public Component {
  ZB_COMPONENT(MUSICMANAGER)
 public:
  // The kept instance; empty before the first one wakes and once it is destroyed.
  static Ref<MUSICMANAGER> ins;
  // Music on. Set to true when the kept instance starts; the settings switch toggles it.
  // Not stored: on at every app start.
  static bool isOnMusic;

  // The AudioSource on this manager's own object, taken at start-up.
  Ref<AudioSource> auSource;
  // The song loaded last by LoadMusic; the empty clip when that load found none.
  AudioClip SongPlay;
  // The volume the fades step up and down (shared by ShowSong and HideSong).
  float fVolumeShow = 0;

  // SongPlay = the clip "Musics/<id>" (decimal id). Plays nothing. `gain` is the level's
  // loudness correction (a player's imported song; 1 for the shipped ones): it multiplies
  // every volume the source is given while this song is loaded (the source stays within 0..1).
  void LoadMusic(int id, float gain = 1);
  float songGain() const { return songGain_; }
  // If isOnMusic: plays SongPlay once on auSource (over anything sounding) and starts
  // ShowSong. Otherwise nothing.
  void PlayMusic();
  // PlayMusic shifted by the audio offset: a positive `audioOffsetMs` holds the song's start
  // and its fade-in back by that many milliseconds, a negative one starts that far into the
  // song (the fade-in at once). 0 is PlayMusic exactly.
  //
  // `sinceStartSeconds` says how long ago the song was meant to start: a start tap earlier
  // in the frame than the moment the song is started. The song then starts that much
  // further in, so it stands where it would had it started at the tap. True when a song
  // was started (music on, a source).
  bool PlayMusic(int32_t audioOffsetMs, double sinceStartSeconds = 0);
  // A practice lap's song: whatever sounds stops, and SongPlay plays from song second
  // `songSeconds` (negative: held back that long) at `tempo` with its pitch kept, at full
  // volume at once (a lap starts in the middle of the music; no fade-in). Nothing when
  // music is off; true when it was started.
  bool PlayMusicAt(double songSeconds, float tempo);
  // Seconds into the song now playing on auSource (negative while a held-back start waits);
  // nullopt when none plays.
  std::optional<double> SongPosition() const;
  // If auSource exists: starts HideSong (which itself ends at once when music is off).
  void OffSong();
  // If isOnMusic: starts EffSongDie. Otherwise nothing.
  void SongDie();
  // Sets auSource's volume to `volume` as a float (0 or 1 from the settings switch);
  // fVolumeShow is left alone.
  void SetVolumeMusic(int volume);

  // The fade-in; `delaySeconds` > 0 waits that long first (a held-back song start).
  Routine ShowSong(double delaySeconds = 0);
  Routine HideSong();
  Routine EffSongDie();

  // The song LoadMusic asked for is still being downloaded (the browser's page fetches the
  // songs after its first screen): SongPlay is empty until it comes, and a PlayMusic asked
  // meanwhile plays it then.
  bool songOnItsWay() const { return comingId_ != 0; }

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void SetSourceVolume(float volume);
  float songGain_ = 1;
  int comingId_ = 0;  // the song on its way, 0 for none
  float comingGain_ = 1;
  bool playWhenCome_ = false;  // PlayMusic was asked while it was on its way
};

}  // namespace zb
