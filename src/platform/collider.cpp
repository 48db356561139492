/*
 * Passes each enabling and disabling of a collider to its world.
 */
#include "platform/collider.h"

#include "platform/world.h"

namespace zb {

void Collider::OnEnable() {
  world().NotifyCollider(*this, true);
}
void Collider::OnDisable() {
  world().NotifyCollider(*this, false);
}

}  // namespace zb
