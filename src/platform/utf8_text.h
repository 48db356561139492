#pragma once
// UTF-8 checks for text that comes from outside the game (file names, command-line values)
// before it is shown on a card or written into a JSON file, which must be UTF-8.
#include <string>
#include <string_view>

namespace zb {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool IsUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by
// U+FFFD, the replacement character; well-formed text comes back unchanged.
std::string WithBadBytesReplaced(std::string_view text);

}  // namespace zb
