#pragma once
// With ZIGBEAT_HEAP_REPORT set, the game tells how much of its heap is in use whenever it
// is sent SIGUSR1: one line "heap in use: N bytes" on stdout, printed at the start of the
// next frame (the memory benchmark asks in the menu, in a level and after many levels),
// and a second line "textures: ..." with what the renderer's caches hold (with a software
// GL driver a texture's pixels are in this same heap).
#include "platform/render/renderer.h"
#include "platform/world.h"

namespace zb {

class HeapReport : public FrameSystem {
 public:
  // True when ZIGBEAT_HEAP_REPORT is set (not empty); then SIGUSR1 is caught from now on.
  static bool Wanted();
  explicit HeapReport(const gfx::Renderer* renderer) : renderer_(renderer) {}
  void FrameStart(World&) override;

 private:
  const gfx::Renderer* renderer_;
};

// Bytes the allocator has handed out and not had back (every arena, mmapped blocks too).
long long HeapBytesInUse();

}  // namespace zb
