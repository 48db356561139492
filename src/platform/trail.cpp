#include "platform/trail.h"

#include "platform/game_object.h"
#include "platform/world.h"

namespace zb {

void Trail::Fields(FieldVisitor& v) {
  v.Field("startWidth", startWidth);
  v.Field("endWidth", endWidth);
  v.Field("time", time);
  v.Field("color", color);
}

void Trail::Update() {
  double now = world().time().time;
  Vec3 at = gameObject().position();
  if (points_.empty() || Distance(points_.back().position, at) > 0.5f) points_.push_back({at, now});
  std::erase_if(points_, [&](const Point& p) { return now - p.born > time; });
}

}  // namespace zb
