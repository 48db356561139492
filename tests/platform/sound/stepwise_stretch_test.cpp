// The song slowed a piece at a time, as the browser's page plays a practice: what comes out
// is as long as the tempo says, each piece knows the clip frame it stands for, and the pieces
// make the same sound whatever their size. Clicks are found by their first loud sample, not by
// anything the stretch uses.
#include "platform/sound/stepwise_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace zb {
namespace {

constexpr int kRate = 44100;
constexpr int kClickEvery = kRate / 2;  // clicks twice a second
constexpr int kClicks = 12;

// Stereo silence with a 3 ms burst of a 2 kHz tone at every half second from 0.25 s.
AudioClip ClickTrack() {
  const int frames = kClickEvery * kClicks + kRate / 4;
  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2, 0);
  for (int k = 0; k < kClicks; ++k) {
    const int at = kRate / 4 + k * kClickEvery;
    for (int i = 0; i < kRate * 3 / 1000; ++i) {
      const auto v = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 2000 * i / kRate));
      samples[static_cast<size_t>(at + i) * 2] = samples[static_cast<size_t>(at + i) * 2 + 1] = v;
    }
  }
  return AudioClip::FromSamples("clicks", kRate, 2, std::move(samples));
}

struct Heard {
  std::vector<int16_t> left;             // the output's left channel
  std::vector<double> clipFrameOfFrame;  // the clip frame each output frame stands for
};

Heard StretchAll(const AudioClip& clip, int64_t from, float tempo, int64_t pieceFrames) {
  StepwiseStretch stretch(clip, from, tempo);
  Heard heard;
  while (!stretch.done()) {
    const double expectedStart = stretch.clipFrame();
    StepwiseStretch::Piece piece = stretch.Next(pieceFrames);
    EXPECT_LE(piece.frames, pieceFrames);
    EXPECT_DOUBLE_EQ(piece.clipStart, expectedStart);
    for (int64_t i = 0; i < piece.frames; ++i) {
      heard.left.push_back(piece.samples[static_cast<size_t>(i) * 2]);
      heard.clipFrameOfFrame.push_back(piece.clipStart + static_cast<double>(i) * tempo);
    }
  }
  return heard;
}

// The output frames where a click starts: the first sample above a fifth of full scale
// after 50 ms of quiet.
std::vector<size_t> ClickStarts(const std::vector<int16_t>& left) {
  std::vector<size_t> starts;
  size_t quietSince = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::abs(left[i]) < 6000) continue;
    if (i - quietSince > static_cast<size_t>(kRate / 20) || starts.empty()) starts.push_back(i);
    quietSince = i;
  }
  return starts;
}

TEST(StepwiseStretch, ItsOutputLastsOneOverTheTempoAndEachClickIsHeardAtItsClipFrame) {
  const AudioClip clip = ClickTrack();
  for (const float tempo : {0.5f, 0.75f, 1.0f}) {
    SCOPED_TRACE("tempo " + std::to_string(tempo));
    const int64_t from = kRate / 8;  // into the song, before its first click
    const Heard heard = StretchAll(clip, from, tempo, 4096);
    const double expected = static_cast<double>(clip.frames() - from) / tempo;
    EXPECT_NEAR(static_cast<double>(heard.left.size()), expected, expected * 0.01);
    const std::vector<size_t> starts = ClickStarts(heard.left);
    ASSERT_EQ(starts.size(), static_cast<size_t>(kClicks));
    for (int k = 0; k < kClicks; ++k) {
      // Where the pieces say that sound stands in the song, against where the click is.
      const double said = heard.clipFrameOfFrame[starts[static_cast<size_t>(k)]];
      const double truth = kRate / 4 + k * kClickEvery;
      EXPECT_NEAR((said - truth) / kRate, 0.0, 0.005) << "click " << k;
    }
  }
}

TEST(StepwiseStretch, PiecesOfAnySizeMakeTheSameSongAndAnEmptyClipNone) {
  const AudioClip clip = ClickTrack();
  const Heard big = StretchAll(clip, 0, 0.75f, 8192);
  for (const int64_t size : {1, 333, 4096}) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    const Heard small = StretchAll(clip, 0, 0.75f, size);
    EXPECT_EQ(small.left, big.left);
  }
  StepwiseStretch none(AudioClip{}, 0, 0.75f);
  EXPECT_TRUE(none.done());
  EXPECT_EQ(none.Next(4096).frames, 0);
}

}  // namespace
}  // namespace zb
