#include "data/get_data_on_game.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "data/player_catalogue.h"
#include "platform/compat/charconv.h"
#include "platform/json_errors.h"
#include "platform/json_excerpt.h"
#include "platform/log.h"
#include "platform/templates.h"

namespace zb {
namespace {

using json = nlohmann::json;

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

// A whole number: optional sign, digits only, within 32 bits; nullopt for anything else.
std::optional<int32_t> WholeNumber(const json& v) {
  if (v.is_number_integer()) {  // signed or unsigned, never a float
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      if (u > uint64_t(std::numeric_limits<int32_t>::max())) return std::nullopt;
      return static_cast<int32_t>(u);
    }
    auto i = v.get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
      return std::nullopt;
    return static_cast<int32_t>(i);
  }
  if (!v.is_string()) return std::nullopt;
  std::string_view text = NumberText(v);
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The whole number under `key`; absent or anything else gives 0, and `unusable` tells a
// present value that was not one.
int32_t ReadWholeNumber(const json& object, const char* key, bool* unusable = nullptr) {
  auto it = object.find(key);
  const std::optional<int32_t> value =
      it == object.end() ? std::optional<int32_t>(0) : WholeNumber(*it);
  if (unusable) *unusable = !value;
  return value.value_or(0);
}

// A decimal number (JSON number, or a string holding one); anything else gives 0, and
// `unusable` tells a present value that was not one (absent is not unusable).
float ReadDecimalNumber(const json& object, const char* key, bool& unusable) {
  unusable = false;
  auto it = object.find(key);
  if (it == object.end()) return 0;
  const json& v = *it;
  unusable = true;
  float value = 0;
  if (v.is_number()) {
    // Read wide: a double beyond the float range does not convert.
    const double d = v.get<double>();
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return 0;
    value = static_cast<float>(d);
  } else if (v.is_string()) {
    std::string_view text = NumberText(v);
    auto [end, ec] = FromChars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  } else {
    return 0;
  }
  if (!std::isfinite(value)) return 0;
  unusable = false;
  return value;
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
  getJsonDataLevel(txtAset, listLevels);
}

void GetDataOnGame::getJsonDataLevel(const TextAsset& txtAset, std::deque<InfoDataLevel>& into) {
  // Not in the game's own rules: an unreadable file, text that is not JSON, or a root that
  // is not an object gives one line naming the file, and the catalogue is left as it was.
  const std::string file = "level file " + txtAset.Describe();
  if (!txtAset.readable()) {
    LogWarning(file + ": cannot be read (" + txtAset.readError + "); no levels loaded");
    return;
  }
  std::string parseError;
  std::optional<json> parsed = ParseJsonText(txtAset.text, parseError);
  if (!parsed) {
    LogWarning(file + ": not valid JSON " + parseError + "; no levels loaded");
    return;
  }
  const json& root = *parsed;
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
  for (size_t index = 0; index < levels->size(); ++index) {
    const json& element = (*levels)[index];
    // An element that is not an object has no keys: it reads as a record of zeros.
    const json& level = element.is_object() ? element : kNoKeys;
    std::string strLine;
    for (const char* key : {"line_1", "line_2", "line_3", "line_4", "line_5"})
      strLine += ReadText(level, key);
    const int32_t id = ReadWholeNumber(level, "id");
    std::string name = ReadText(level, "name");
    bool badSpeed = false;
    const float speed = ReadDecimalNumber(level, "speed", badSpeed);
    if (badSpeed) {
      // The value still reads as 0, as the rule says; a level whose ball stands still is
      // worth a line to whoever wrote the file.
      LogWarning(file + ": level " + std::to_string(id) + " (\"" + Excerpt(name, 60) + "\") " +
                 Place(txtAset.text, {"Level", std::to_string(index), "speed"}) + ": the speed " +
                 JsonExcerpt(level["speed"], 60) + " is not a number; it reads as 0");
    }
    bool badPrice = false;
    const int32_t price = ReadWholeNumber(level, "price", &badPrice);
    into.emplace_back(id, std::move(name), speed, ReadWholeNumber(level, "type"), price,
                      std::move(strLine));
    into.back().priceReadable = !badPrice;
    bool badGain = false;
    const float gain = ReadDecimalNumber(level, "gain", badGain);
    if (level.contains("gain") && !badGain && gain > 0) into.back().gain = gain;
  }
}

void GetDataOnGame::getPlayerLevels(const TextAsset& playerTA) {
  getPlayerLevels(playerTA, listLevels);
}

void GetDataOnGame::getPlayerLevels(const TextAsset& playerTA, std::deque<InfoDataLevel>& into) {
  if (playerTA.name.empty()) return;
  PlayerCatalogue catalogue;
  if (!playerTA.readable()) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(playerTA.file, ec))) return;
    catalogue = UnreadablePlayerCatalogue(playerTA.Describe(), playerTA.readError);
  } else {
    catalogue = ReadPlayerCatalogue(playerTA.text, playerTA.Describe());
  }
  ReportPlayerCatalogue(catalogue);
  for (const PlayerLevel& level : catalogue.levels) {
    InfoDataLevel& record =
        into.emplace_back(level.id, level.name, level.speed, 0, 0, level.strLine);
    record.gain = level.gain;
  }
}

const InfoDataLevel* GetDataOnGame::Find(int32_t id) {
  return Find(listLevels, id);
}

const InfoDataLevel* GetDataOnGame::Find(const std::deque<InfoDataLevel>& in, int32_t id) {
  for (const InfoDataLevel& level : in)
    if (level.id == id) return &level;
  return nullptr;
}

void GetDataOnGame::ResetCatalogueForTests() {
  listLevels.clear();
  ForgetReportedCatalogueLines();
}

}  // namespace zb
