#pragma once
// The general flash rule (WCAG 2.3.1), measured on frames as they were drawn: the screen is cut
// into 4 x 4 tiles (each about a sixteenth of it) and each tile's mean relative luminance is
// followed from frame to frame. A change of at least 0.1 that turns back the other way by at
// least 0.1, the darker side below 0.8, is a pair of opposing changes: a flash. More than
// three flashes (more than six opposing changes) in any one second, in any tile, fails.
//
// Relative luminance as WCAG defines it: sRGB channels made linear, 0.2126 R + 0.7152 G +
// 0.0722 B. The game's own code has no part in this.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/render/renderer.h"

namespace zb::flash {

inline constexpr int kTilesAcross = 4, kTilesDown = 4;
inline constexpr double kChange = 0.1;     // the least change of relative luminance counted
inline constexpr double kDarkBelow = 0.8;  // the darker side of a counted change
inline constexpr int kMostChangesInASecond = 6;

inline double Linear(std::uint8_t c) {
  const double s = c / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

inline double RelativeLuminance(double r, double g, double b) {
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// The mean relative luminance of each tile of a frame, row by row from the top left.
inline std::array<double, kTilesAcross * kTilesDown> TileLuminance(const gfx::Image& image) {
  static const std::array<double, 256> linear = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = Linear(static_cast<std::uint8_t>(i));
    return t;
  }();
  std::array<double, kTilesAcross * kTilesDown> sum{};
  std::array<int, kTilesAcross * kTilesDown> count{};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p =
          &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * 4];
      const int tile =
          (y * kTilesDown / image.height) * kTilesAcross + x * kTilesAcross / image.width;
      sum[static_cast<size_t>(tile)] += RelativeLuminance(linear[p[0]], linear[p[1]], linear[p[2]]);
      ++count[static_cast<size_t>(tile)];
    }
  for (size_t t = 0; t < sum.size(); ++t) sum[t] = count[t] ? sum[t] / count[t] : 0;
  return sum;
}

// The frames at which one tile's luminance changed direction by a counted change (the first
// change from where it started counts too).
inline std::vector<int> OpposingChanges(const std::vector<double>& luminance) {
  std::vector<int> changes;
  if (luminance.empty()) return changes;
  double anchor = luminance[0];  // where the last counted change started from
  double extreme = anchor;       // the farthest the tile has gone since, in its direction
  int direction = 0;             // +1 brightening, -1 darkening, 0 not yet moved
  for (size_t i = 1; i < luminance.size(); ++i) {
    const double l = luminance[i];
    if (direction == 0) {
      if (std::abs(l - anchor) >= kChange && std::min(l, anchor) < kDarkBelow) {
        direction = l > anchor ? 1 : -1;
        extreme = l;
        changes.push_back(static_cast<int>(i));
      }
      continue;
    }
    if ((l - extreme) * direction > 0) {
      extreme = l;  // further the same way
    } else if (std::abs(l - extreme) >= kChange && std::min(l, extreme) < kDarkBelow) {
      anchor = extreme;
      extreme = l;
      direction = -direction;
      changes.push_back(static_cast<int>(i));
    }
  }
  return changes;
}

// Follows a run frame by frame and says where the rule is broken.
class Meter {
 public:
  explicit Meter(double framesPerSecond) : framesPerSecond_(framesPerSecond) {}
  void Add(const gfx::Image& frame) {
    if (frame.width <= 0 || frame.height <= 0) return;
    const auto tiles = TileLuminance(frame);
    for (size_t t = 0; t < tiles.size(); ++t) series_[t].push_back(tiles[t]);
    ++frames_;
  }
  int frames() const { return frames_; }
  // The most opposing changes in any one second of any tile.
  int MostChangesInASecond() const {
    int most = 0;
    const int window = static_cast<int>(std::lround(framesPerSecond_));
    for (const auto& series : series_) {
      const std::vector<int> changes = OpposingChanges(series);
      for (size_t i = 0; i < changes.size(); ++i) {
        size_t j = i;
        while (j < changes.size() && changes[j] < changes[i] + window) ++j;
        most = std::max(most, static_cast<int>(j - i));
      }
    }
    return most;
  }
  // The largest change of any tile's luminance from one frame to the next, from frame `from`
  // on.
  double LargestStep(int from = 0) const {
    double largest = 0;
    for (size_t t = 0; t < series_.size(); ++t)
      for (size_t i = static_cast<size_t>(std::max(1, from)); i < series_[t].size(); ++i)
        largest = std::max(largest, std::abs(series_[t][i] - series_[t][i - 1]));
    return largest;
  }

 private:
  double framesPerSecond_;
  int frames_ = 0;
  std::array<std::vector<double>, kTilesAcross * kTilesDown> series_;
};

}  // namespace zb::flash
