/*
 * Loads ALSA's library at run time and hands it a message handler that does nothing; on other
 * platforms and in the browser the call is empty.
 */
#include "platform/sound/alsa_messages.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

namespace zb {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
namespace {

// ALSA's snd_lib_error_handler_t.
extern "C" void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaHandler = int (*)(AlsaHandler);

}  // namespace

void SilenceAlsaMessages() {
  // A static's initializer runs once, so later calls skip the lookup, even after a failed one.
  static const bool done = [] {
    // Never closed: the handler lives in the library's own state.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return false;
    auto set = reinterpret_cast<SetAlsaHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (!set) return false;
    set(DropAlsaMessage);
    return true;
  }();
  (void)done;
}
#else
void SilenceAlsaMessages() {}
#endif

}  // namespace zb
