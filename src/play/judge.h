#pragma once
// The judge of a tap: its verdict from its distance to its corner node.
namespace zb {

enum class Verdict { Perfect, Great, Good, Miss };

// The tap's verdict from its distance to its corner node (world units). The limits are
// inclusive: a tap exactly 15 from its corner is PERFECT.
struct Judge {
  static constexpr float kPerfect = 15, kGreat = 30, kGood = 45;
  static constexpr Verdict Of(float distance) {
    if (distance <= kPerfect) return Verdict::Perfect;
    if (distance <= kGreat) return Verdict::Great;
    if (distance <= kGood) return Verdict::Good;
    return Verdict::Miss;
  }
};

}  // namespace zb
