#pragma once
// Seedable random numbers (xoshiro128**): the same seed gives the same sequence on
// every machine, unlike the standard distributions.
#include <cstdint>

namespace zb {

class Random {
 public:
  explicit Random(uint64_t seed = 0x5eed) { Seed(seed); }
  void Seed(uint64_t seed);
  // Uniform in [0, 1], both ends included.
  float Value();
  // Uniform integer in [minInclusive, maxExclusive); returns minInclusive when the
  // range is empty.
  int Range(int minInclusive, int maxExclusive);
  // Uniform float in [min, max].
  float Range(float min, float max) { return min + (max - min) * Value(); }
  uint32_t NextU32();

 private:
  uint32_t s_[4];
};

}  // namespace zb
