/*
 * Each frame start empties the opener's queue of failures, so several get reported together; an
 * empty log line is skipped.
 */
#include "app/link_failure_notice.h"

#include "platform/links/link_opener.h"
#include "platform/log.h"
#include "platform/toast.h"

namespace zb {

void LinkFailureNotice::FrameStart(World& world) {
  while (std::optional<LinkFailure> failure = links_.TakeFailure()) {
    if (!failure->logLine.empty()) LogWarning(failure->logLine);
    ShowToast(world, failure->onScreen);
  }
}

}  // namespace zb
