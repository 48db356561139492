// The tap-list reader of batch authoring: any file is refused with a line naming file and
// line, or gives events in order. The reader is private to the batch runner, so this
// harness compiles the runner's source itself to reach it (the track library's copy of
// that source is then not linked in).
#include <cstddef>
#include <cstdint>

#include "fuzz_util.h"
#include "track/batch_authoring.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (zb::fuzz::QuietLog(), true);
  (void)quiet;
  const auto& file = zb::fuzz::ScratchFile(".taps");
  zb::fuzz::WriteScratch(file, data, size);
  std::string error;
  auto events = zb::ReadTaps(file.string(), error);
  if (!events) return 0;
  return 0;
}
