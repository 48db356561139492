#pragma once
// A link that could not be opened (no program for it, no browser, a link the build got
// wrong) is said where the player looks: one line on screen (a toast) and one in the log.
// On a desktop a market:// store link, for one, has nothing to open it.
#include "platform/world.h"

namespace zb {

class LinkOpener;

class LinkFailureNotice : public FrameSystem {
 public:
  explicit LinkFailureNotice(LinkOpener& links) : links_(links) {}
  void FrameStart(World& world) override;

 private:
  LinkOpener& links_;
};

}  // namespace zb
