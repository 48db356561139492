#pragma once
// A bad value quoted in a message: short, and made without recursion, so that a value
// nested a hundred thousand levels deep costs neither stack nor a flood of text.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace zb {

// The compact JSON text of `value` (as dump() writes it), cut after about `maxBytes` with
// "..." in place of the rest.
std::string JsonExcerpt(const nlohmann::json& value, size_t maxBytes);

}  // namespace zb
