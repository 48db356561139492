// The level file reader (NAME.zigbeat, a zip): any bytes give a level's contents or one line,
// never a crash, a hang or unbounded memory; what it accepts writes back and reads again alike.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_util.h"
#include "import/level_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (zb::fuzz::QuietLog(), true);
  (void)quiet;
  std::string error;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<zb::LevelFileContents> read = zb::ReadLevelFileBytes(bytes, "fuzz.zigbeat", error);
  if (!read) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  std::optional<std::string> again = zb::LevelFileBytes(*read, error);
  if (!again) __builtin_trap();
  std::optional<zb::LevelFileContents> reread =
      zb::ReadLevelFileBytes(*again, "fuzz.zigbeat", error);
  if (!reread || reread->levels.size() != read->levels.size() || reread->song != read->song ||
      reread->maps != read->maps)
    __builtin_trap();
  return 0;
}
