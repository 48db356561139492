/*
 * Holds the table of built-in styles and the two ways to reach it: a lookup by name and a list of
 * the names. Both walk the same array, so a new row shows up in each without further edits. Rows
 * are filled by position, so their values must stay in the order in which Style declares its
 * fields; a field inserted in the middle would shift the values after it. The table is constant
 * and lives as long as the program, which lets callers keep the pointers they get.
 */
#include "styles.h"

#include <vector>

#include "descriptor.h"

namespace zb::compose {
namespace {

// clang-format off
const Style kStyles[] = {
    {"synthwave", 24, 81, 90, 89, 38, 80, 40, 42,
     {"X.......X.x.....", "....X.......X...", "x.x.x.x.x.x.x.x.", "................"},
     {"X...X...X...X.x.", "....X.......X...", "xoxoxoxoxoxoxoxo", "..............x."},
     "R.R.R.R.R.R.R.R.", "RRRRRRRRRRRRRRRO", "X---------------", "X-------X-------",
     0.0, false, false, 74, 0.45, 0.6, 45, 55, 58, 88, 48, 110},
    {"lofi", 8, 11, 4, 89, 32, -1, 38, 42,
     {"X......x..X.....", "....X.......X...", "x.x.x.x.x.x.x.x.", "................"},
     {"X......x.xX.....", "....X.......X.o.", "x.xox.xox.xox.xo", "................"},
     "R.....R.5.....A.", "R..R..R.5..5..A.", "X-----------X---", "X-----X.....X---",
     0.30, true, false, 72, 0.35, 0.9, 127, 54, 44, 98, 0, 110},
    {"funk", 0, 61, 27, 89, 36, -1, 38, 42,
     {"X..x..X...X..x..", "....X..o.o..X..o", "XxoxXxoxXxoxXxox", "................"},
     {"X..x..X.X.X..x..", "....X..o.o..X.oo", "XxoxXxoxXxoxXx.x", "..............x."},
     "R..O..R.5.R..OA.", "R.RO.RR.5.R.ROA.", ".X..X.X...X..X..", ".X..X.X.X.X..X.X",
     0.12, true, false, 74, 0.5, 0.55, 92, 72, 52, 120, 0, 127},
    {"chiptune", 24, 80, 80, -1, 80, 81, 40, 42,
     {"X.......X.......", "....X.......X...", "x.x.x.x.x.x.x.x.", "................"},
     {"X...X.x.X...X.x.", "....X.......X..x", "xxxxxxxxxxxxxxxx", "................"},
     "R.O.R.O.R.O.R.O.", "R.O.R.O.5.O.R.OA", "X.......X.......", "X...X...X...X..."
     , 0.0, false, false, 76, 0.6, 0.5, 51, 51, 0, 55, 49, 106},
    {"house", 25, 85, 0, 89, 39, -1, 39, 42,
     {"X...X...X...X...", "....X.......X...", "g.g.g.g.g.g.g.g.", "..x...x...x...x."},
     {"X...X...X...X...", "....X.......X..o", "gggggggggggggggg", "..x...x...x...x."},
     "..R...R...R...R.", "..R..RR...R..RRO", "...X..X.....X...", "X..X..X...X..X.."
     , 0.05, true, false, 72, 0.4, 0.6, 60, 127, 58, 96, 0, 75},
    {"rock", 16, 29, 30, -1, 34, -1, 38, 42,
     {"X.....X.X.......", "....X.......X...", "x.x.x.x.x.x.x.x.", "................"},
     {"X.....X.X.X.....", "....X.......X...", "X.x.X.x.X.x.X.x.", "................"},
     "R.R.R.R.R.R.R.R.", "R.R.R.R.R.R.5.O.", "X-------X-------", "X.X.X.X.X.X.X.X."
     , 0.0, false, true, 71, 0.5, 0.8, 97, 78, 0, 124, 0, 95},
    {"trance", 24, 81, 50, 91, 38, 81, 39, 42,
     {"X...X...X...X...", "....X.......X...", "..x...x...x...x.", "................"},
     {"X...X...X...X...", "....X.......X...", "gxgxgxgxgxgxgxgx", "..x...x...x...x."},
     "..RR..RR..RR..RR", ".RRR.RRR.RRR.RRR", "X---------------", "X-------X-------"
     , 0.0, false, false, 76, 0.45, 0.5, 45, 37, 51, 92, 49, 105},
    {"dnb-lite", 0, 73, 4, 89, 38, -1, 38, 42,
     {"X.........X.....", "....X.......X...", "x.x.x.x.x.x.x.x.", "................"},
     {"X.........X..x..", "....X..o....X.o.", "x.xxx.xxx.xxx.xx", "..............x."},
     "R-------R---5---", "R-----R-R---5-A-", "X-------X-------", "X-------X---X---"
     , 0.0, true, false, 77, 0.4, 0.95, 81, 58, 55, 80, 0, 127},
};
// clang-format on

}  // namespace

const Style* FindStyle(const std::string& name) {
  // The loop variable has to be a reference: with a copy, the address returned below would point
  // at a local that is gone after the return.
  for (const Style& s : kStyles) {
    // Compares the text, not the pointers, and needs an exact match: "dnb-lite" finds its row,
    // "DnB-lite" does not. If two rows shared a name, the earlier one would win.
    if (name == s.name) return &s;
  }
  // An empty name ends up here too, since no row has one.
  return nullptr;
}

// Names come in table order, from "synthwave" to "dnb-lite", not sorted.
const std::vector<std::string>& StyleNames() {
  // The lambda runs once, on the first call, and the language makes that initialisation
  // thread-safe. Later calls return a reference to the same vector.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    // Copies each name into a std::string, so the list owns its text.
    for (const Style& s : kStyles) v.emplace_back(s.name);
    return v;
  }();
  return names;
}

}  // namespace zb::compose
