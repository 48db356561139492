#include "track/track_shape.h"

#include <algorithm>
#include <cmath>

#include "track/motion_rule.h"

namespace zb::track_shape {
namespace {

constexpr double kPi = 3.14159265358979323846;

Point Direction(double headingDegrees) {
  const double h = headingDegrees * kPi / 180.0;
  return {-std::sin(h), std::cos(h)};
}

double Dot(Point a, Point b) {
  return a.x * b.x + a.y * b.y;
}
Point Sub(Point a, Point b) {
  return {a.x - b.x, a.y - b.y};
}

double PointSegmentDistance(Point p, Point a, Point b) {
  const Point ab = Sub(b, a);
  const double len2 = Dot(ab, ab);
  double t = len2 > 0 ? Dot(Sub(p, a), ab) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const Point closest{a.x + t * ab.x, a.y + t * ab.y};
  return std::hypot(p.x - closest.x, p.y - closest.y);
}

double Cross(Point a, Point b) {
  return a.x * b.y - a.y * b.x;
}

bool SegmentsCross(Point a, Point b, Point c, Point d) {
  const double d1 = Cross(Sub(b, a), Sub(c, a)), d2 = Cross(Sub(b, a), Sub(d, a));
  const double d3 = Cross(Sub(d, c), Sub(a, c)), d4 = Cross(Sub(d, c), Sub(b, c));
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Whether straight k (nodes[k]..nodes[k+1]) keeps clear of every earlier straight.
bool StraightIsClear(const std::vector<Point>& nodes, const std::vector<double>& along, size_t k) {
  const Point dk = Sub(nodes[k + 1], nodes[k]);
  for (size_t i = 0; i + 2 <= k; ++i) {
    const double joining = along[k] - along[i + 1];  // track between the two straights
    // Straights that run the same way, give or take a right angle, only meet at a corner
    // when they are joined by a short stretch; straights running back against each other
    // need the full clearance however they are joined.
    const bool runningBack = Dot(Sub(nodes[i + 1], nodes[i]), dk) < -1e-9;
    const double needed = runningBack ? kClearance : std::min(kClearance, 0.5 * joining);
    if (SegmentDistance(nodes[i], nodes[i + 1], nodes[k], nodes[k + 1]) < needed) return false;
  }
  return true;
}

}  // namespace

double SegmentDistance(Point a, Point b, Point c, Point d) {
  if (SegmentsCross(a, b, c, d)) return 0;
  return std::min({PointSegmentDistance(a, c, d), PointSegmentDistance(b, c, d),
                   PointSegmentDistance(c, a, b), PointSegmentDistance(d, a, b)});
}

std::vector<Point> TrackNodes(const std::vector<double>& times, double endTime,
                              const std::string& level, double speed) {
  std::vector<Point> nodes;
  if (times.empty()) return nodes;
  nodes.push_back({0, 0});
  int heading = 0;  // degrees, in the whole steps of the motion rule
  for (size_t k = 0; k < times.size(); ++k) {
    if (k > 0 && k < level.size()) heading = motion::TurnedHeading(heading, level[k]);
    const double next = k + 1 < times.size() ? times[k + 1] : endTime;
    const Point dir = Direction(heading);
    const double len = speed * (next - times[k]);
    nodes.push_back({nodes.back().x + dir.x * len, nodes.back().y + dir.y * len});
  }
  return nodes;
}

int FirstTouchingStraight(const std::vector<Point>& nodes) {
  std::vector<double> along(nodes.size(), 0);  // track length from the start to each node
  for (size_t i = 1; i < nodes.size(); ++i)
    along[i] = along[i - 1] + std::hypot(nodes[i].x - nodes[i - 1].x, nodes[i].y - nodes[i - 1].y);
  for (size_t k = 2; k + 1 < nodes.size(); ++k)
    if (!StraightIsClear(nodes, along, k)) return static_cast<int>(k);
  return -1;
}

std::optional<std::string> ChooseTurns(const std::vector<double>& times, double endTime,
                                       const std::vector<bool>& jumpOk, double speed, Rng& rng) {
  const size_t n = times.size();
  if (n == 0) return std::nullopt;
  std::vector<double> length(n);
  for (size_t k = 0; k < n; ++k)
    length[k] = speed * ((k + 1 < n ? times[k + 1] : endTime) - times[k]);

  std::string level(n, '0');
  std::vector<int> heading(n, 0);
  std::vector<Point> nodes(n + 1);
  std::vector<double> along(n + 1, 0);
  nodes[1] = {0, length[0]};
  along[1] = length[0];
  // Depth-first search over the taps: each tap tries its options in a seeded order of
  // preference and backs up when none keeps the track clear.
  std::vector<std::string> options(n);
  std::vector<size_t> tried(n, 0);
  auto makeOptions = [&](size_t k) {
    const int h = heading[k - 1];
    const double x = nodes[k].x;
    // Lean back towards the centre line (positive headings run towards -x), zig-zag around
    // straight up, and stay off the horizontal.
    const double wanted = std::clamp(x / 1500.0, -1.0, 1.0) * 45.0;
    auto score = [&](char c) {
      const int nh = motion::TurnedHeading(h, c);
      return -std::abs(nh - wanted) - (std::abs(nh) >= kMaxHeading ? 40 : 0) + rng.Uniform(-35, 35);
    };
    std::string o = "12";
    if (score('1') < score('2')) std::swap(o[0], o[1]);
    if (jumpOk[k] && level[k - 1] != '3') o.insert(o.begin(), '3');
    return o;
  };
  size_t k = 1;
  options[1] = n > 1 ? makeOptions(1) : "";
  long budget = 2'000'000;
  while (k < n) {
    if (--budget < 0) return std::nullopt;
    if (tried[k] >= options[k].size()) {
      tried[k] = 0;
      if (--k == 0) return std::nullopt;
      ++tried[k];
      continue;
    }
    const char c = options[k][tried[k]];
    const int h = motion::TurnedHeading(heading[k - 1], c);
    if (std::abs(h) > kMaxHeading) {
      ++tried[k];
      continue;
    }
    level[k] = c;
    heading[k] = h;
    const Point dir = Direction(h);
    nodes[k + 1] = {nodes[k].x + dir.x * length[k], nodes[k].y + dir.y * length[k]};
    along[k + 1] = along[k] + length[k];
    if (!StraightIsClear(nodes, along, k)) {
      ++tried[k];
      continue;
    }
    ++k;
    if (k < n) {
      options[k] = makeOptions(k);
      tried[k] = 0;
    }
  }
  return level;
}

}  // namespace zb::track_shape
