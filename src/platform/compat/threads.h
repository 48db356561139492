#pragma once
// Whether this build has threads. The browser build has none: work that a desktop build
// hands to a worker runs on the frame loop's thread instead (deferred until asked for, or
// in small steps per frame).
#include <future>

namespace zb {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kHaveThreads = false;
#else
inline constexpr bool kHaveThreads = true;
#endif

// The launch policy of work started ahead: on a worker where there are threads, else run
// by the first get() of its result.
inline constexpr std::launch kAheadLaunch =
    kHaveThreads ? std::launch::async : std::launch::deferred;

}  // namespace zb
