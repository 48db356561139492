/*
 * Stretches a clip in time on the caller's thread, turning its 16-bit samples into floats for
 * SoundTouch and the result back into 16-bit. Each pass of the loop first takes output that is
 * ready and feeds another block only when there is none, so little input is read ahead of need.
 * When the input runs out the stretcher is flushed, and the next empty read marks the end. The
 * read position and the clip frame that the output stands for advance separately.
 */
#include "platform/sound/stepwise_stretch.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace zb {
namespace {

// Frames fed to the stretcher at a time.
constexpr int64_t kFeedFrames = 2048;

}  // namespace

void SetUpSongStretch(soundtouch::SoundTouch& stretch, int sampleRate, int channels, float tempo) {
  stretch.setSampleRate(static_cast<unsigned>(sampleRate));
  stretch.setChannels(static_cast<unsigned>(channels));
  stretch.clear();
  stretch.setTempo(tempo);
  stretch.setSetting(SETTING_SEQUENCE_MS, 30);
  stretch.setSetting(SETTING_SEEKWINDOW_MS, 10);
  stretch.setSetting(SETTING_OVERLAP_MS, 8);
}

// The later initialisers read the moved-in clip_, so it must stay declared before them. At tempo
// 0.5 and 44100 Hz the lead is 0.020 * 0.5 * 44100 = 441 frames.
StepwiseStretch::StepwiseStretch(AudioClip clip, int64_t startFrame, float tempo)
    : clip_(std::move(clip)),
      tempo_(tempo),
      channels_(std::max(1, clip_.channels())),
      readFrom_(std::clamp<int64_t>(startFrame, 0, clip_.frames())),
      outClip_(static_cast<double>(readFrom_) +
               kStretchLeadSeconds * (1.0 - tempo) * clip_.sampleRate()),
      stretch_(std::make_unique<soundtouch::SoundTouch>()) {
  if (clip_.empty() || clip_.samples().empty()) {
    inputDone_ = drained_ = true;
    return;
  }
  SetUpSongStretch(*stretch_, clip_.sampleRate(), channels_, tempo_);
}

// Defined here because the unique_ptr needs the complete SoundTouch type to delete it.
StepwiseStretch::~StepwiseStretch() = default;

StepwiseStretch::Piece StepwiseStretch::Next(int64_t frames) {
  Piece piece;
  piece.clipStart = outClip_;
  if (drained_ || frames <= 0) return piece;
  const size_t width = static_cast<size_t>(channels_);
  piece.samples.resize(static_cast<size_t>(frames) * width);
  const std::span<const int16_t> song = clip_.samples();
  while (piece.frames < frames) {
    const int64_t want = frames - piece.frames;
    floats_.resize(static_cast<size_t>(want) * width);
    const unsigned out = stretch_->receiveSamples(floats_.data(), static_cast<unsigned>(want));
    // receiveSamples counts frames, so the values number out * width; clamping keeps overshoot
    // from wrapping in 16 bits.
    for (size_t i = 0; i < out * width; ++i)
      piece.samples[static_cast<size_t>(piece.frames) * width + i] =
          static_cast<int16_t>(std::lround(std::clamp(floats_[i], -1.0f, 1.0f) * 32767.0f));
    piece.frames += out;
    if (out > 0) continue;
    if (inputDone_) {
      drained_ = true;
      break;
    }
    const int64_t feed = std::min(kFeedFrames, clip_.frames() - readFrom_);
    if (feed <= 0) {
      stretch_->flush();  // the song's last frames come out, then nothing
      inputDone_ = true;
      continue;
    }
    floats_.resize(static_cast<size_t>(feed) * width);
    const int16_t* from = song.data() + static_cast<size_t>(readFrom_) * width;
    for (size_t i = 0; i < static_cast<size_t>(feed) * width; ++i)
      floats_[i] = static_cast<float>(from[i]) / 32768.0f;
    stretch_->putSamples(floats_.data(), static_cast<unsigned>(feed));
    readFrom_ += feed;
  }
  piece.samples.resize(static_cast<size_t>(piece.frames) * width);
  // At tempo 0.5, 1000 output frames move the clip position on by 500.
  outClip_ += static_cast<double>(piece.frames) * tempo_;
  return piece;
}

}  // namespace zb
