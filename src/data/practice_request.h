#pragma once
// A practice of one level: a span of its corners looped at a rate, the song slowed with its
// pitch kept. Asked for by a card's PRACTICE button, the pause panel or --practice; the play
// scene takes it when it is built. Nothing of a practice is paid or stored but the last
// rate and span of the level (PracticeMemory).
#include <cstdint>

namespace zb {

struct InfoDataLevel;

// The rate's steps, in percent of the song's own speed.
inline constexpr int32_t kPracticeRateMinPercent = 50;
inline constexpr int32_t kPracticeRateMaxPercent = 100;
inline constexpr int32_t kPracticeRateStepPercent = 5;

struct PracticeRequest {
  int32_t from = -1;        // first corner of the span (0 = the first); -1: the remembered one
  int32_t to = -1;          // last corner; -1: the remembered one, else the level's last
  int32_t ratePercent = 0;  // 50 ... 100; 0: the remembered rate, else 100
};

// The level's last practised rate and span, in the progress store ("Key Practice Rate",
// "Key Practice From", "Key Practice To" + level id; corners kept one up, so that a key
// never written, 0, reads as none).
struct PracticeMemory {
  static PracticeRequest Recall(int32_t levelId);
  static void Remember(int32_t levelId, int32_t from, int32_t to, int32_t ratePercent);
  // `percent` brought onto the steps within 50 ... 100.
  static int32_t StepRate(int32_t percent);
};

}  // namespace zb
