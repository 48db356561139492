#pragma once
// Helpers for the sound tests: tones written with libsndfile into a scratch folder (a
// TempDir), and measurements of rendered sound.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "temp_dir.h"

namespace zb::test {

// Interleaved 16-bit sine samples; `rightHz` 0 makes the right channel silent (stereo only).
std::vector<int16_t> Sine(double hz, double seconds, int sampleRate, int channels, double amplitude,
                          double rightHz = -1.0);

// Writes samples to `file` with libsndfile; the format follows the extension (.wav, .ogg,
// .flac). Creates parent folders. Fails the test on error.
void WriteSound(const std::filesystem::path& file, std::span<const int16_t> samples, int sampleRate,
                int channels);

// Measurements on one channel of interleaved float frames, skipping `skipFrames` first.
double Rms(const std::vector<float>& frames, int channel, int channels, int skipFrames = 0);
int ZeroCrossings(const std::vector<float>& frames, int channel, int channels, int skipFrames = 0);
// Amplitude of the `hz` component (Goertzel), in the same units as the samples.
double ToneAmplitude(const std::vector<float>& frames, int channel, int channels, double hz,
                     int sampleRate, int skipFrames = 0);

}  // namespace zb::test
