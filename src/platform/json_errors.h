#pragma once
// Where a JSON text goes wrong, as line and column: the place of a parse error, and the
// place of a value that parsed but was refused later (a field out of range, say), so that
// one line can name file:line:column.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zb {

// Line and column (from 1) of the value at a JSON pointer path in `text`; {0, 0} when
// it cannot be found. Used to place errors found after parsing.
std::pair<int, int> LocateJsonValue(const std::string& text, const std::vector<std::string>& path);

// Parses JSON text without throwing. On any failure (bad syntax, a number too large for a
// double, text cut short) returns nothing and sets `error` to "at line L, column C: <why>",
// the reason a short printable excerpt.
std::optional<nlohmann::json> ParseJsonText(const std::string& text, std::string& error);

}  // namespace zb
