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
  // The world's time never goes back, so the points are in the order they were born and
  // the ones that have faded are the oldest: only those are looked at, not the whole path.
  std::size_t faded = 0;
  while (faded < points_.size() && now - points_[faded].born > time) ++faded;
  if (faded > 0)
    points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(faded));
}

}  // namespace zb
