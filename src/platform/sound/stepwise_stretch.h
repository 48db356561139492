#pragma once
// StepwiseStretch: a song held whole in memory, slowed (or hurried) with its pitch kept by
// SoundTouch, a piece at a time, for a device without a song worker (the browser's page):
// the frame loop asks for the next piece when it has time, so no frame does the whole span.
//
// The song stream's worker (song_stream.h) stretches with the same settings; each piece
// knows the clip frame it starts at, so a play's position stays in the song's own time.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/audio_clip.h"

namespace soundtouch {
class SoundTouch;
}

namespace zb {

// The stretch's first output runs a little ahead of the clip frames it stands for: measured
// on clicks, this many seconds times (1 - tempo) with the settings of SetUpSongStretch.
inline constexpr double kStretchLeadSeconds = 0.020;

// A stretcher set up for songs at `tempo`: short sequences and a short seek keep a drum hit
// where it falls (SoundTouch's defaults suit speech and smear a beat by up to 40 ms at half
// speed).
void SetUpSongStretch(soundtouch::SoundTouch& stretch, int sampleRate, int channels, float tempo);

class StepwiseStretch {
 public:
  // `clip` (its samples held) from clip frame `startFrame` at `tempo`.
  StepwiseStretch(AudioClip clip, int64_t startFrame, float tempo);
  ~StepwiseStretch();
  StepwiseStretch(const StepwiseStretch&) = delete;
  StepwiseStretch& operator=(const StepwiseStretch&) = delete;

  struct Piece {
    std::vector<int16_t> samples;  // interleaved, the clip's channels
    int64_t frames = 0;
    double clipStart = 0;  // the clip frame its first frame stands for
  };
  // The next piece, at most `frames` frames long; fewer (or none) at the song's end.
  Piece Next(int64_t frames);
  // Everything has come out.
  bool done() const { return drained_; }
  float tempo() const { return tempo_; }
  // The clip frame the next piece starts at.
  double clipFrame() const { return outClip_; }

 private:
  AudioClip clip_;
  float tempo_;
  int channels_;
  int64_t readFrom_;  // the next clip frame to feed in
  double outClip_;
  bool inputDone_ = false, drained_ = false;
  std::unique_ptr<soundtouch::SoundTouch> stretch_;
  std::vector<float> floats_;
};

}  // namespace zb
