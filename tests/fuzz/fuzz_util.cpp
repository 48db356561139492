/*
 * Gives the fuzz harnesses a silent log and one scratch file per extension, all in a temporary
 * folder that is created on first use and deleted when the process exits normally.
 */
#include "fuzz_util.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/log.h"

namespace zb::fuzz {

void QuietLog() {
  SetLogSink([](LogLevel, std::string_view) {});
}

namespace {
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zb-fuzz-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place. If it fails, path stays empty and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::filesystem::path& ScratchFile(const char* extension) {
  static ScratchDir dir;
  static std::map<std::string, std::filesystem::path> files;
  // Map entries never move, so the returned reference stays valid as other extensions are added.
  auto [it, added] = files.try_emplace(extension);
  if (added) it->second = dir.path / (std::string("input") + extension);
  return it->second;
}

void WriteScratch(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  // Truncating keeps the tail of a longer earlier input out of this one.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace zb::fuzz
