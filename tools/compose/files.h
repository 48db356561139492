#pragma once
// Files that are never half-written: everything goes to a temporary file in the same folder
// and is renamed into place.
#include <string>

namespace zb::compose {

// A fresh temporary name beside `path` (same folder, so the rename is atomic).
std::string TemporaryPathFor(const std::string& path);

// Creates the folder of `path` if needed, writes `text` to a temporary file and renames it.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);

// Renames `temporary` to `path`, removing `temporary` on failure.
bool CommitTemporary(const std::string& temporary, const std::string& path, std::string* error);

}  // namespace zb::compose
