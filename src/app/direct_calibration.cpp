#include "app/direct_calibration.h"

#include "data/scene_names.h"

namespace zb {

void DirectCalibration::PhysicsStep(World& world) {
  if (opened_) return;
  const auto& requests = world.sceneRequests();
  if (requests.empty()) return;
  const SceneRequest& last = requests.back();
  if (last.frame != world.time().frameCount || last.name != kMenuScene) return;
  // The boot screen is done: this frame's scene load becomes the calibration page's.
  opened_ = world.LoadScene(kCalibrationScene);
}

}  // namespace zb
