#pragma once
// Files that are never half-written, written by a library that opens the file itself (the
// sound file writer): it writes to a temporary file in the same folder, renamed into place.
// Text files go through ReplaceFileWhole (platform/file_write.h).
#include <string>

namespace zb::compose {

// A fresh temporary name beside `path` (same folder, so the rename is atomic).
std::string TemporaryPathFor(const std::string& path);

// Renames `temporary` to `path`, removing `temporary` on failure.
bool CommitTemporary(const std::string& temporary, const std::string& path, std::string* error);

}  // namespace zb::compose
