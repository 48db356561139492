#pragma once
// When the ball reaches each corner of a saved map: the map's geometry read back, with no
// help from the tap list it was laid from.
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zb::test {

using json = nlohmann::json;

inline const json* ChildNamed(const json& parent, const std::string& name) {
  if (!parent.contains("children")) return nullptr;
  for (const json& child : parent["children"])
    if (child.value("name", std::string()) == name) return &child;
  return nullptr;
}

struct MapPoint {
  double x = 0, y = 0;
};

inline MapPoint PositionIn(const json& object, MapPoint origin) {
  const json& p = object.at("position");
  return {origin.x + p.at(0).get<double>(), origin.y + p.at(1).get<double>()};
}

// Seconds from the start tap until the ball reaches each corner or jump node: the ball runs
// straight from the start piece through the nodes in order, at `speed` units a second.
// Empty if the map lacks its start piece or its nodes.
inline std::vector<double> CornerArrivalSeconds(const json& map, double speed) {
  const json* corners = map.is_object() ? ChildNamed(map, "Conner") : nullptr;
  const json* lines = map.is_object() ? ChildNamed(map, "Line") : nullptr;
  if (!corners || !lines || !corners->contains("children")) return {};
  const json* start = ChildNamed(*lines, "0");
  if (!start) return {};
  const MapPoint root = PositionIn(map, {});
  MapPoint at = PositionIn(*start, PositionIn(*lines, root));
  const MapPoint cornerFolder = PositionIn(*corners, root);
  std::vector<double> arrivals;
  double along = 0;
  for (const json& node : (*corners)["children"]) {
    // Nodes are named by their tap, 1, 2, 3...: the order the ball meets them.
    if (node.value("name", std::string()) != std::to_string(arrivals.size() + 1)) return {};
    const MapPoint next = PositionIn(node, cornerFolder);
    along += std::hypot(next.x - at.x, next.y - at.y);
    at = next;
    arrivals.push_back(along / speed);
  }
  return arrivals;
}

}  // namespace zb::test
