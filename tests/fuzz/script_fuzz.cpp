// The scripted-input reader: any text is refused with a line naming file and line, or
// gives a script that plays out over frames.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_util.h"
#include "platform/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto script = zb::ScriptedInput::FromText(std::string(reinterpret_cast<const char*>(data), size),
                                            "fuzz.script", error);
  if (!script) return 0;
  zb::Input state;
  for (int64_t frame = 0; frame < 200 && !script->QuitRequested(); ++frame) {
    state.BeginFrame();
    script->Sample(frame, static_cast<double>(frame) / 60, state);
  }
  return 0;
}
