/*
 * Keeps one game's run clock and song in step from start through pause and resume, and turns the
 * judged taps into the end screen's numbers. StartRun, or StartPracticeSong followed by
 * StartLapRun, sets both going and stores the offset between song position and run time that
 * SongRunTime and EndPause depend on. Pause and EndPause work as a pair around pausedAt, and
 * ResumeAt only records a moment between them.
 */
#include "play/play_state.h"

#include <algorithm>

#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "platform/self_reference.h"
#include "platform/sound/audio_source.h"
#include "platform/world.h"

namespace zb {

Ref<PlayState> PlayState::ins;

void PlayState::Awake() {
  RecordIfEmpty(ins, this);
  builtAt = world().time().time;
}

// The clock's state tells the start tap from later ones, so the start tap must be noted before
// StartRun. Built at 10 with 2 s paused, a press at 15 gives a wait of 3.
void PlayState::NoteTap(double pressTime) {
  if (runClock.running())
    tapRunTimes.push_back(runClock.At(pressTime));
  else if (!startTapWait)
    startTapWait = pressTime - builtAt - pausedTotal;
}

void PlayState::StartRun(double pressTime, double frameEnd) {
  const int32_t offsetMs = DATAMANAGER::AudioOffsetMsForRun(world());
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get())
    songStarted_ = music->PlayMusic(offsetMs, frameEnd - pressTime);
  songRunOffset_ = offsetMs / 1000.0;
  runClock.Start(pressTime, frameEnd);
  isRunNow = true;
}

void PlayState::StartPracticeSong(double songSeconds) {
  const int32_t offsetMs = DATAMANAGER::AudioOffsetMsForRun(world());
  songRunOffset_ = offsetMs / 1000.0;
  songStarted_ = false;
  MUSICMANAGER* music = MUSICMANAGER::ins.get();
  if (!music) return;
  // With songSeconds 10 and an offset of 0.25 the song is asked for at 9.75, which SongRunTime
  // maps back to 10.
  songStarted_ = music->PlayMusicAt(songSeconds - songRunOffset_, static_cast<float>(rate));
}

void PlayState::StartLapRun(double at, double frameEnd, double runTime) {
  runClock.SetRate(rate);
  runClock.Start(at, frameEnd, runTime);
  isRunNow = true;
}

std::optional<double> PlayState::SongRunTime() const {
  if (!songStarted_ || !world().run().followSongClock) return std::nullopt;
  const MUSICMANAGER* music = MUSICMANAGER::ins.get();
  if (!music) return std::nullopt;
  const std::optional<double> position = music->SongPosition();
  if (!position) return std::nullopt;
  return *position + songRunOffset_;
}

void PlayState::Pause(double at) {
  if (isRunNow) runClock.Pause(at);
  paused = true;
  pausedAt = at;
  resumeAt.reset();
  if (songStarted_)
    if (MUSICMANAGER* music = MUSICMANAGER::ins.get())
      if (AudioSource* song = music->auSource.get()) song->Pause();
}

void PlayState::ResumeAt(double at) {
  // A moment of 4 for a pause begun at 5 becomes 5, so ending the pause there holds 0 s, not -1.
  if (paused) resumeAt = std::max(at, pausedAt);
}

double PlayState::EndPause(double at, double frameEnd) {
  paused = false;
  resumeAt.reset();
  const double held = at - pausedAt;
  pausedTotal += held;
  if (runClock.paused()) runClock.Resume(at, frameEnd);
  if (songStarted_)
    if (MUSICMANAGER* music = MUSICMANAGER::ins.get())
      if (AudioSource* song = music->auSource.get()) {
        // The song paused at the end of its frame and resumes at the end of this one; it
        // is moved so that it stands where the run's clock does, as if both had stopped
        // and gone on at the very moments of the pause.
        double shift = 0;
        const std::optional<double> position = song->PlaybackSeconds();
        // The run clock has to be resumed first, since its reading sets the target: clock 12,
        // offset 0.25 and position 11.7 give a shift of 0.05. Before the start tap the shift stays
        // 0.
        if (position && isRunNow) shift = (runClock.now() - songRunOffset_) - *position;
        song->Resume(shift);
      }
  return held;
}

int32_t PlayState::Count(Verdict verdict) {
  switch (verdict) {
    case Verdict::Perfect:
      return ++xPer;
    case Verdict::Great:
      return ++xGre;
    case Verdict::Good:
      return ++xGoo;
    case Verdict::Miss:
      break;
  }
  return 0;
}

int32_t PlayState::PerfectPercent(int32_t xPer, int32_t numNodeAll) {
  if (numNodeAll <= 0) return 0;
  // Kept in 32-bit floats on purpose: 53 of 100 shows 52.
  volatile float share = static_cast<float>(xPer) / static_cast<float>(numNodeAll);
  volatile float percent = share * 100.0f;
  return static_cast<int32_t>(percent);
}

int32_t PlayState::DiamondsWon(int32_t xPer, int32_t xGre) {
  // A PERFECT is worth half a diamond and a GREAT a quarter, fractions dropped: 5 and 3 give 13 *
  // 0.25 = 3.25, so 3.
  volatile float won = static_cast<float>(xPer + xPer + xGre) * 0.25f;
  return static_cast<int32_t>(won);
}

}  // namespace zb
