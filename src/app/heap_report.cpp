#include "app/heap_report.h"

#include <malloc.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace zb {
namespace {

std::atomic<bool> asked{false};

// Only sets a flag: the allocator's figures are read on the frame loop's thread.
void OnAsk(int) {
  asked.store(true);
}

}  // namespace

bool HeapReport::Wanted() {
  const char* wanted = std::getenv("ZIGBEAT_HEAP_REPORT");
  if (!wanted || !*wanted) return false;
  std::signal(SIGUSR1, OnAsk);
  return true;
}

long long HeapBytesInUse() {
#ifdef __EMSCRIPTEN__
  const struct mallinfo info = mallinfo();  // the browser's libc has the older call only
#else
  const struct mallinfo2 info = mallinfo2();
#endif
  return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
}

void HeapReport::FrameStart(World&) {
  if (!asked.exchange(false)) return;
  std::printf("heap in use: %lld bytes\n", HeapBytesInUse());
  if (renderer_) {
    const gfx::TextureCacheStats textures = renderer_->cacheStats();
    std::printf("textures: sprites %zu bytes in %d, texts %zu bytes in %d\n", textures.spriteBytes,
                textures.spriteTextures, textures.textBytes, textures.textTextures);
  }
  std::fflush(stdout);
}

}  // namespace zb
