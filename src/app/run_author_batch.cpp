/*
 * Hands the host's world to RunBatchAuthoring; `author` and `taps` must be set.
 */
#include "app/run_modes.h"
#include "track/batch_authoring.h"

namespace zb {

int RunAuthorBatch(GameHost& host) {
  const Options& options = host.options();
  return RunBatchAuthoring(host.world(), *options.author, *options.taps, options.dt);
}

}  // namespace zb
