#pragma once
// The keys the kill test's writer stores: text a player's progress never uses, with the
// spaces, quotes and unicode that keys may hold.
#include <array>
#include <string_view>

namespace zb::killtest {

inline constexpr std::array<std::string_view, 10> kKeys = {
    "Kill Test Diamonds",     "Kill Test Level 7",
    "Kill Test 'quoted' key", "Kill \"double\"",
    "Kill Test ключ",         "Kill Test ✓ tick",
    "Kill Test  two  spaces", "Kill;Test;semicolons",
    "Kill Test %_like",       "Kill Test a very long key that goes on and on past the others"};

}  // namespace zb::killtest
