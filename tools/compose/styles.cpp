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
     0.0, false, false, 74, 0.45, 0.6, 96, 70, 72, 100, 58, 110},
    {"lofi", 8, 11, 4, 89, 32, -1, 38, 42,
     {"X......x..X.....", "....X.......X...", "x.x.x.x.x.x.x.x.", "................"},
     {"X......x.xX.....", "....X.......X.o.", "x.xox.xox.xox.xo", "................"},
     "R.....R.5.....A.", "R..R..R.5..5..A.", "X-----------X---", "X-----X.....X---",
     0.30, true, false, 72, 0.35, 0.9, 100, 84, 60, 104, 0, 108},
    {"funk", 0, 61, 27, 89, 36, -1, 38, 42,
     {"X..x..X...X..x..", "....X..o.o..X..o", "XxoxXxoxXxoxXxox", "................"},
     {"X..x..X.X.X..x..", "....X..o.o..X.oo", "XxoxXxoxXxoxXx.x", "..............x."},
     "R..O..R.5.R..OA.", "R.RO.RR.5.R.ROA.", ".X..X.X...X..X..", ".X..X.X.X.X..X.X",
     0.12, true, false, 74, 0.5, 0.55, 92, 78, 55, 104, 0, 110},
    {"chiptune", 24, 80, 80, -1, 80, 81, 40, 42,
     {"X.......X.......", "....X.......X...", "x.x.x.x.x.x.x.x.", "................"},
     {"X...X.x.X...X.x.", "....X.......X..x", "xxxxxxxxxxxxxxxx", "................"},
     "R.O.R.O.R.O.R.O.", "R.O.R.O.5.O.R.OA", "X.......X.......", "X...X...X...X..."
     , 0.0, false, false, 76, 0.6, 0.5, 88, 58, 0, 86, 52, 106},
    {"house", 25, 85, 0, 89, 39, -1, 39, 42,
     {"X...X...X...X...", "....X.......X...", "g.g.g.g.g.g.g.g.", "..x...x...x...x."},
     {"X...X...X...X...", "....X.......X..o", "gggggggggggggggg", "..x...x...x...x."},
     "..R...R...R...R.", "..R..RR...R..RRO", "...X..X.....X...", "X..X..X...X..X.."
     , 0.05, true, false, 72, 0.4, 0.6, 94, 80, 68, 104, 0, 112},
    {"rock", 16, 29, 30, -1, 34, -1, 38, 42,
     {"X.....X.X.......", "....X.......X...", "x.x.x.x.x.x.x.x.", "................"},
     {"X.....X.X.X.....", "....X.......X...", "X.x.X.x.X.x.X.x.", "................"},
     "R.R.R.R.R.R.R.R.", "R.R.R.R.R.R.5.O.", "X-------X-------", "X.X.X.X.X.X.X.X."
     , 0.0, false, true, 71, 0.5, 0.8, 92, 76, 0, 104, 0, 112},
    {"trance", 24, 81, 50, 91, 38, 81, 39, 42,
     {"X...X...X...X...", "....X.......X...", "..x...x...x...x.", "................"},
     {"X...X...X...X...", "....X.......X...", "gxgxgxgxgxgxgxgx", "..x...x...x...x."},
     "..RR..RR..RR..RR", ".RRR.RRR.RRR.RRR", "X---------------", "X-------X-------"
     , 0.0, false, false, 76, 0.45, 0.5, 92, 72, 70, 100, 56, 110},
    {"dnb-lite", 0, 73, 4, 89, 38, -1, 38, 42,
     {"X.........X.....", "....X.......X...", "x.x.x.x.x.x.x.x.", "................"},
     {"X.........X..x..", "....X..o....X.o.", "x.xxx.xxx.xxx.xx", "..............x."},
     "R-------R---5---", "R-----R-R---5-A-", "X-------X-------", "X-------X---X---"
     , 0.0, true, false, 77, 0.4, 0.95, 96, 76, 66, 104, 0, 108},
};
// clang-format on

}  // namespace

const Style* FindStyle(const std::string& name) {
  for (const Style& s : kStyles) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

const std::vector<std::string>& StyleNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const Style& s : kStyles) v.emplace_back(s.name);
    return v;
  }();
  return names;
}

}  // namespace zb::compose
