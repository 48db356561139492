#pragma once
// The fading path behind a moving object.
// Drawn by the render backend each frame while active, by z (larger z farther), then
// creation order (platform/render/render_system.h).
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace zb {

// A fading path behind a moving object: widest (startWidth) at the object, narrowing
// to endWidth and fading out over `time` seconds.
class Trail : public Component {
  ZB_COMPONENT(Trail)
 public:
  float startWidth = 20;
  float endWidth = 0;
  float time = 0.3f;
  Color color{1, 1, 1, 0.8f};
  void SetStartWidth(float w) { startWidth = w; }
  void Clear() { points_.clear(); }

  struct Point {
    Vec3 position;
    double born;
  };
  const std::vector<Point>& points() const { return points_; }

  void OnEnable() override { points_.clear(); }
  void Update() override;
  void Fields(FieldVisitor& v) override;

 private:
  std::vector<Point> points_;
};

}  // namespace zb
