#include "data/get_data_on_game.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/log.h"
#include "platform/templates.h"

namespace zb {
namespace {

using json = nlohmann::json;

// Records where a parse failed, without exceptions: the game's code throws none.
class ParseErrorProbe : public nlohmann::json_sax<json> {
 public:
  std::string message;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // The library's message carries "line L, column C" of the fault; keep from there.
    std::string what = ex.what();
    auto at = what.find("line ");
    message = at != std::string::npos ? "at " + what.substr(at)
                                      : "at byte " + std::to_string(position) + ": " + what;
    return false;
  }
};

// The number text of a string value: surrounding blanks and a leading '+' before a digit
// are allowed, as number readers commonly allow them.
std::string_view NumberText(const json& v) {
  std::string_view s = v.get_ref<const std::string&>();
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(" \t\r\n");
  s = s.substr(first, last - first + 1);
  if (s.size() > 1 && s[0] == '+' && s[1] >= '0' && s[1] <= '9') s.remove_prefix(1);
  return s;
}

// A whole number: optional sign, digits only, within 32 bits; anything else gives 0.
int32_t ReadWholeNumber(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  const json& v = *it;
  if (v.is_number_integer()) {  // signed or unsigned, never a float
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      return u <= uint64_t(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(u) : 0;
    }
    auto i = v.get<int64_t>();
    return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max()
               ? static_cast<int32_t>(i)
               : 0;
  }
  if (!v.is_string()) return 0;
  std::string_view text = NumberText(v);
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// A decimal number (JSON number, or a string holding one); anything else gives 0.
float ReadDecimalNumber(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  const json& v = *it;
  float value = 0;
  if (v.is_number()) {
    value = v.get<float>();
  } else if (v.is_string()) {
    std::string_view text = NumberText(v);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  } else {
    return 0;
  }
  return std::isfinite(value) ? value : 0;
}

// Text: a string as it stands, a number as its JSON text, anything else (or absent) none.
std::string ReadText(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return {};
}

const char* KindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::array:
      return "an array";
    case json::value_t::string:
      return "a string";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::null:
      return "null";
    case json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}

std::string Place(const std::string& text, const std::vector<std::string>& path) {
  auto [line, column] = LocateJsonValue(text, path);
  return "at line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

std::deque<InfoDataLevel> GetDataOnGame::listLevels;

void GetDataOnGame::getJsonDataLevel(const TextAsset& txtAset) {
  // Not in the game's own rules: an unreadable file, text that is not JSON, or a root that
  // is not an object gives one line naming the file, and the catalogue is left as it was.
  const std::string file = "level file " + txtAset.Describe();
  if (!txtAset.readable()) {
    LogWarning(file + ": cannot be read (" + txtAset.readError + "); no levels loaded");
    return;
  }
  json root = json::parse(txtAset.text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) {
    ParseErrorProbe probe;
    json::sax_parse(txtAset.text, &probe);
    LogWarning(file + ": not valid JSON " + probe.message + "; no levels loaded");
    return;
  }
  if (!root.is_object()) {
    LogWarning(file + ": the root is " + KindOf(root) + " " + Place(txtAset.text, {}) +
               ", not an object; no levels loaded");
    return;
  }
  auto levels = root.find("Level");
  if (levels == root.end()) return;  // no "Level" key: an empty catalogue, as designed
  if (!levels->is_array()) {
    LogWarning(file + ": \"Level\" is " + KindOf(*levels) + " " + Place(txtAset.text, {"Level"}) +
               ", not an array; no levels loaded");
    return;
  }
  static const json kNoKeys = json::object();
  for (const json& element : *levels) {
    // An element that is not an object has no keys: it reads as a record of zeros.
    const json& level = element.is_object() ? element : kNoKeys;
    std::string strLine;
    for (const char* key : {"line_1", "line_2", "line_3", "line_4", "line_5"})
      strLine += ReadText(level, key);
    listLevels.emplace_back(ReadWholeNumber(level, "id"), ReadText(level, "name"),
                            ReadDecimalNumber(level, "speed"), ReadWholeNumber(level, "type"),
                            ReadWholeNumber(level, "price"), std::move(strLine));
  }
}

void GetDataOnGame::ResetCatalogueForTests() {
  listLevels.clear();
}

}  // namespace zb
