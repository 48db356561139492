#pragma once
// Names of assets given by files (a template's "picture", a clip's path): a name picks a
// file inside its folder and never one outside it.
#include <string_view>

namespace zb {

// True when `name` is a relative path with no ".." step, no backslash and no control
// character: a name like "line_conner" or "Maps/3", never "../../../tmp/x" or "/etc/x".
bool StaysInsideItsFolder(std::string_view name);

}  // namespace zb
