/*
 * Turns a JSON song file into a checked SongDescriptor, or into a single error line.
 * LoadDescriptor reads and parses the text, pulls out the fields through the typed readers, then
 * checks the id, the name, the ranges, the key and the style in that order. The first failure ends
 * the work, so later problems in the same file show up only on the next run. The readers and
 * CheckRange hand their reason back through *why, and LoadDescriptor puts the path in front of it.
 */
#include "descriptor.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/file_read.h"
#include "platform/json_excerpt.h"

namespace zb::compose {
namespace {

using nlohmann::json;

// A descriptor is a few lines of JSON.
constexpr size_t kMaxDescriptorBytes = kMebibyte;

std::string Quote(const std::string& s) {
  return "\"" + s + "\"";
}

// Field readers: each returns false and fills *why when the field is missing or of the
// wrong type.
bool ReadNumber(const json& j, const char* field, double* out, std::string* why) {
  if (!j.contains(field)) {
    *why = "field " + Quote(field) + " is missing";
    return false;
  }
  const json& v = j.at(field);
  // Integers count as numbers here, so "tempo": 120 is read as 120.0.
  if (!v.is_number()) {
    *why = "field " + Quote(field) + " must be a number, not " + JsonExcerpt(v, 60);
    return false;
  }
  *out = v.get<double>();
  return true;
}

bool ReadInteger(const json& j, const char* field, int64_t* out, std::string* why) {
  if (!j.contains(field)) {
    *why = "field " + Quote(field) + " is missing";
    return false;
  }
  const json& v = j.at(field);
  // Accepts 3 but not 3.0: the parser stores a number written with a fraction or an exponent as
  // floating point.
  if (!v.is_number_integer()) {
    *why = "field " + Quote(field) + " must be an integer, not " + JsonExcerpt(v, 60);
    return false;
  }
  *out = v.get<int64_t>();
  return true;
}

bool ReadString(const json& j, const char* field, std::string* out, std::string* why) {
  if (!j.contains(field)) {
    *why = "field " + Quote(field) + " is missing";
    return false;
  }
  const json& v = j.at(field);
  if (!v.is_string()) {
    *why = "field " + Quote(field) + " must be a string, not " + JsonExcerpt(v, 60);
    return false;
  }
  *out = v.get<std::string>();
  return true;
}

// Stream output keeps six significant digits and drops trailing zeros, so 90.0 reads "90" in a
// message where std::to_string would give "90.000000".
std::string FormatNumber(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

bool CheckRange(const char* field, double v, double lo, double hi, std::string* why) {
  if (v >= lo && v <= hi && std::isfinite(v)) return true;
  *why = "field " + Quote(field) + " is " + FormatNumber(v) + ", must be " + FormatNumber(lo) +
         ".." + FormatNumber(hi);
  return false;
}

}  // namespace

std::optional<Key> ParseKey(const std::string& text) {
  // Two spellings of one pitch share a number: "C#" and "Db" both give 1.
  static const struct {
    const char* name;
    int pitchClass;
  } kNotes[] = {{"C", 0},  {"C#", 1}, {"Db", 1},  {"D", 2},   {"D#", 3}, {"Eb", 3},
                {"E", 4},  {"F", 5},  {"F#", 6},  {"Gb", 6},  {"G", 7},  {"G#", 8},
                {"Ab", 8}, {"A", 9},  {"A#", 10}, {"Bb", 10}, {"B", 11}};
  // Splits at the first space, so "F# minor" gives "F#" and "minor". A second space stays in the
  // mode, which then matches neither word; case matters too.
  const size_t space = text.find(' ');
  if (space == std::string::npos) return std::nullopt;
  const std::string note = text.substr(0, space);
  const std::string mode = text.substr(space + 1);
  if (mode != "major" && mode != "minor") return std::nullopt;
  for (const auto& n : kNotes) {
    if (note == n.name) return Key{n.pitchClass, mode == "minor"};
  }
  return std::nullopt;
}

std::optional<SongDescriptor> LoadDescriptor(const std::string& path, int expectedId,
                                             std::string* error) {
  std::string text, readError;
  if (!ReadWholeFile(path, kMaxDescriptorBytes, text, readError)) {
    *error = path + ": cannot be read (" + readError + ")";
    return std::nullopt;
  }
  // With exceptions off, bad syntax comes back as a discarded value. An array or a bare number
  // parses, but is_object turns it away.
  json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    *error = path + ": not a JSON object";
    return std::nullopt;
  }
  SongDescriptor d;
  std::string why;
  int64_t id = 0, seed = 0, type = 0, price = 0;
  // The chain stops at the first reader that fails, so why describes that field and the ones after
  // it are not read.
  const bool ok =
      ReadInteger(j, "id", &id, &why) && ReadString(j, "name", &d.name, &why) &&
      ReadNumber(j, "tempo", &d.tempo, &why) && ReadString(j, "key", &d.keyName, &why) &&
      ReadString(j, "style", &d.style, &why) && ReadNumber(j, "length", &d.length, &why) &&
      ReadInteger(j, "seed", &seed, &why) && ReadNumber(j, "density", &d.density, &why) &&
      ReadNumber(j, "speed", &d.speed, &why) && ReadInteger(j, "type", &type, &why) &&
      ReadInteger(j, "price", &price, &why);
  if (ok) {
    d.id = static_cast<int>(id);
    d.seed = static_cast<uint64_t>(seed);
    d.type = static_cast<int>(type);
    d.price = static_cast<int>(price);
  }
  bool valid = ok;
  // Compares the 64-bit id, not d.id: 4294967297 narrows to 1 and would otherwise match 1.json.
  if (valid && expectedId >= 0 && id != expectedId) {
    why = "field \"id\" is " + std::to_string(id) + ", the file name says " +
          std::to_string(expectedId);
    valid = false;
  }
  if (valid && d.name.empty()) {
    why = "field \"name\" is empty";
    valid = false;
  }
  // Testing valid first keeps an earlier message in why from being overwritten. Type and price are
  // checked at full width, so a value that narrowing would wrap into range is still refused.
  valid = valid && CheckRange("tempo", d.tempo, 90, 160, &why) &&
          CheckRange("length", d.length, 60, 120, &why) &&
          CheckRange("density", d.density, 0, 1, &why) &&
          CheckRange("speed", d.speed, 100, 2000, &why) &&
          CheckRange("type", static_cast<double>(type), 0, 2, &why) &&
          CheckRange("price", static_cast<double>(price), 0, 1e6, &why);
  if (!valid) {
    *error = path + ": " + why;
    return std::nullopt;
  }
  // ParseKey gives no reason of its own, so the message quotes the text found and shows the
  // expected form.
  if (auto key = ParseKey(d.keyName)) {
    d.key = *key;
  } else {
    *error = path + ": field \"key\" is " + Quote(d.keyName) +
             ", expected a note and a mode like \"F# minor\"";
    return std::nullopt;
  }
  const auto& styles = StyleNames();
  if (std::find(styles.begin(), styles.end(), d.style) == styles.end()) {
    std::string list;
    for (const auto& s : styles) list += (list.empty() ? "" : ", ") + s;
    *error = path + ": field \"style\" is " + Quote(d.style) + ", expected one of " + list;
    return std::nullopt;
  }
  return d;
}

}  // namespace zb::compose
