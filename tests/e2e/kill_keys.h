#pragma once
// The keys the kill test's writer stores: text a player's progress never uses, with the
// spaces, quotes and unicode that keys may hold.
#include <array>
#include <cstdint>
#include <string_view>

namespace zb::killtest {

inline constexpr std::array<std::string_view, 10> kKeys = {
    "Kill Test Diamonds",     "Kill Test Level 7",
    "Kill Test 'quoted' key", "Kill \"double\"",
    "Kill Test ключ",         "Kill Test ✓ tick",
    "Kill Test  two  spaces", "Kill;Test;semicolons",
    "Kill Test %_like",       "Kill Test a very long key that goes on and on past the others"};

// The groups the writer stores through the data manager: for step I, a game's end on level
// GroupLevel(I) (diamonds, best percent and stars), then the purchase of that level. The
// levels lie far past the game's own, so no key of a real level is touched.
inline int32_t GroupLevel(int32_t i) {
  return 100000 + i;
}
inline int32_t GroupDiamonds(int32_t i) {
  return 3 + i % 5;
}
inline int32_t GroupPercent(int32_t i) {
  return 1 + i % 100;
}
inline int32_t GroupStars(int32_t i) {
  return 1 + i % 3;
}
inline int32_t GroupPrice(int32_t i) {
  return 2 + i % 7;
}

}  // namespace zb::killtest
