/*
 * Names a temporary file beside its target and later renames it over the target, so a reader finds
 * the old file or the complete new one. Call CommitTemporary only once the temporary is fully
 * written.
 */
#include "files.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zb::compose {

std::string TemporaryPathFor(const std::string& path) {
  static std::atomic<int> counter{0};
  const std::filesystem::path p(path);
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  // The process id separates parallel runs and the counter separates calls within one: "a/b.ogg"
  // might give "a/.b.ogg.tmp77-0".
  return (p.parent_path() / ("." + p.filename().string() + ".tmp" + std::to_string(getpid()) + "-" +
                             std::to_string(counter++)))
      .string();
}

bool CommitTemporary(const std::string& temporary, const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    *error = path + ": cannot be written (" + ec.message() + ")";
    return false;
  }
  return true;
}

}  // namespace zb::compose
