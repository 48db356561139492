#include "platform/json_excerpt.h"

#include <algorithm>
#include <vector>

namespace zb {
namespace {

using json = nlohmann::json;

// A scalar's text; a long string is cut before it is written out.
std::string ScalarText(const json& value, size_t maxBytes) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s.size() > maxBytes) {
      // Cut bytes may split a character: the replacing handler writes U+FFFD for it.
      return json(s.substr(0, maxBytes + 1)).dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string JsonExcerpt(const json& value, size_t maxBytes) {
  // Containers still open, each with the position of its next element.
  struct Open {
    const json* container;
    json::const_iterator next;
  };
  std::vector<Open> open;
  std::string out;
  const json* current = &value;
  for (;;) {
    if (out.size() > maxBytes) break;
    if (current) {
      if (current->is_structured()) {
        out += current->is_array() ? '[' : '{';
        open.push_back({current, current->cbegin()});
      } else {
        out += ScalarText(*current, maxBytes);
      }
      current = nullptr;
      continue;
    }
    if (open.empty()) break;
    Open& top = open.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_array() ? ']' : '}';
      open.pop_back();
      continue;
    }
    if (top.next != top.container->cbegin()) out += ',';
    if (top.container->is_object())
      out += json(top.next.key()).dump(-1, ' ', false, json::error_handler_t::replace) + ':';
    current = &*top.next;
    ++top.next;
  }
  if (out.size() > maxBytes || !open.empty()) {
    size_t keep = std::min(out.size(), maxBytes);
    // Not inside a UTF-8 sequence.
    while (keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;
    out.resize(keep);
    out += "...";
  }
  return out;
}

}  // namespace zb
