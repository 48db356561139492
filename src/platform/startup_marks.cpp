/*
 * Logs a stage with its steady-clock time in nanoseconds if the environment variable is set and
 * not empty; it is read once, at the first call, so later changes don't count.
 */
#include "platform/startup_marks.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/log.h"

namespace zb {

void MarkStartup(const char* stage) {
  static const bool wanted = [] {
    const char* v = std::getenv("ZIGBEAT_STARTUP_REPORT");
    return v && *v;
  }();
  if (!wanted) return;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  LogInfo(std::string("startup: ") + stage + " at steady clock " + std::to_string(ns) + " ns");
}

}  // namespace zb
