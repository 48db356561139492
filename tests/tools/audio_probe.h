#pragma once
// Measurements on rendered audio for the content tests: onsets, quiet stretches, peaks.
#include <optional>
#include <string>
#include <vector>

namespace zb::compose::test {

struct MonoSound {
  std::vector<float> samples;  // left and right averaged
  float peak = 0;              // largest magnitude over both channels
  int rate = 44100;
  double Seconds() const { return static_cast<double>(samples.size()) / rate; }
};

// Reads any file libsndfile decodes (OGG, WAV).
std::optional<MonoSound> LoadSound(const std::string& path);

// Onset times in seconds by short-time energy, of the signal and of its first difference
// (attacks are bright): a 2 ms hop, and an onset wherever either energy is 8 dB above its mean
// over the 20 ms before (and above -40 dB).
std::vector<double> DetectOnsets(const std::vector<float>& samples, int rate);

// Longest run, in seconds, of 100 ms windows quieter than `thresholdDb` dBFS RMS, over
// [0, untilSeconds).
double LongestQuiet(const std::vector<float>& samples, int rate, double thresholdDb,
                    double untilSeconds);

// RMS in dBFS of [from, to) seconds.
double RmsDb(const std::vector<float>& samples, int rate, double from, double to);

}  // namespace zb::compose::test
