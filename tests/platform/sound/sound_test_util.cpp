/*
 * Makes 16-bit test tones, writes them to sound files, and measures float sound by level, by sign
 * changes and by the strength of one frequency. The three measurements share one walk over
 * interleaved samples: start at skipFrames * channels + channel, then step by channels. In stereo,
 * skipping 10 frames on channel 1 reads indexes 21, 23, 25 and so on. None of the functions keeps
 * state between calls.
 */
#include "sound_test_util.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <string>

namespace zb::test {

std::vector<int16_t> Sine(double hz, double seconds, int sampleRate, int channels, double amplitude,
                          double rightHz) {
  const auto frames = static_cast<size_t>(std::lround(seconds * sampleRate));
  std::vector<int16_t> out(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    for (int c = 0; c < channels; ++c) {
      // A negative rightHz gives channel 1 the same tone as the rest; 0 makes the sine argument 0,
      // hence silence.
      const double f = (c == 1 && rightHz >= 0.0) ? rightHz : hz;
      const double v = amplitude * std::sin(2.0 * std::numbers::pi * f * t);
      // Scaling by 32767 keeps amplitudes up to 1.0 inside int16_t: 1.0 peaks at 32767, 0.5 at
      // 16384.
      out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::lround(v * 32767.0));
    }
  }
  return out;
}

void WriteSound(const std::filesystem::path& file, std::span<const int16_t> samples, int sampleRate,
                int channels) {
  std::filesystem::create_directories(file.parent_path());
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  const auto ext = file.extension();
  if (ext == ".ogg") {
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  } else if (ext == ".flac") {
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  } else {
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  }
  SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sf, nullptr) << "cannot write " << file << ": " << sf_strerror(nullptr);
  // libsndfile counts frames here, not samples: 44100 stereo samples are 22050 frames.
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
  EXPECT_EQ(sf_writef_short(sf, samples.data(), frames), frames);
  sf_close(sf);
}

double Rms(const std::vector<float>& frames, int channel, int channels, int skipFrames) {
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(skipFrames) * channels + channel; i < frames.size();
       i += static_cast<size_t>(channels)) {
    sum += static_cast<double>(frames[i]) * frames[i];
    ++n;
  }
  return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

int ZeroCrossings(const std::vector<float>& frames, int channel, int channels, int skipFrames) {
  int crossings = 0;
  bool havePrevious = false;
  bool previousPositive = false;
  for (size_t i = static_cast<size_t>(skipFrames) * channels + channel; i < frames.size();
       i += static_cast<size_t>(channels)) {
    if (frames[i] == 0.0f) continue;  // exact zeros belong to neither side
    const bool positive = frames[i] > 0.0f;
    // 1, 0, -1 counts one crossing and 1, 0, 1 none; a tone crosses about twice per cycle.
    if (havePrevious && positive != previousPositive) ++crossings;
    previousPositive = positive;
    havePrevious = true;
  }
  return crossings;
}

double ToneAmplitude(const std::vector<float>& frames, int channel, int channels, double hz,
                     int sampleRate, int skipFrames) {
  const double w = 2.0 * std::numbers::pi * hz / sampleRate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(skipFrames) * channels + channel; i < frames.size();
       i += static_cast<size_t>(channels)) {
    const double s0 = frames[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
    ++n;
  }
  if (n == 0) return 0.0;
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // A sine of amplitude A over n samples of whole cycles gives power (A * n / 2)^2, so 2 * sqrt /
  // n returns A; max() stops a rounding error below zero from becoming NaN.
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
}

}  // namespace zb::test
