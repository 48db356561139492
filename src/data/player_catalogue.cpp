/*
 * Turns the JSON text of a player's level list into checked PlayerLevel records, and turns a
 * record back into a JSON entry. ReadPlayerCatalogue parses the text, then passes the entries one
 * by one through CheckEntry. A fault in the text as a whole makes the catalogue unreadable, while
 * a bad entry only adds a line to `skipped` and the rest still load. Reading collects these
 * messages; ReportPlayerCatalogue logs them, with a mutex-guarded set shared by the whole process
 * so that a line is not repeated. HashText writes a hash in the form that the "songHash" check
 * accepts.
 */
#include "data/player_catalogue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "platform/compat/charconv.h"
#include "platform/json_errors.h"
#include "platform/log.h"

namespace zb {
namespace {

using json = nlohmann::ordered_json;

// A number held in a string: surrounding blanks and a '+' before a digit allowed, as the
// level file reads numbers.
std::string_view NumberText(const json& v) {
  // The result is a view into the string inside `v`, so `v` must outlive it, and `v` must hold a
  // string: get_ref throws for any other kind.
  std::string_view s = v.get_ref<const std::string&>();
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  s = s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
  // std::from_chars takes no leading '+', so "+7" is cut to "7" here. "+-7" keeps its plus and is
  // then refused by the callers.
  if (s.size() > 1 && s[0] == '+' && s[1] >= '0' && s[1] <= '9') s.remove_prefix(1);
  return s;
}

// Works in 64 bits so that callers can compare an oversized id with their own limits before
// narrowing it. A float such as 7.0 is refused, and so is a string with anything left after its
// digits, such as "12a".
std::optional<int64_t> WholeNumber(const json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    // The JSON parser stores a non-negative literal as unsigned, so a value above the int64
    // maximum has to be refused before the cast.
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (!v.is_string()) return std::nullopt;
  const std::string_view text = NumberText(v);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A JSON number keeps its double precision, but a string is read as a float and then widened:
// "0.1" becomes about 0.1000000015. Halves such as "1.5" are exact in both, which the equality
// test on "tempo" relies on.
std::optional<double> DecimalNumber(const json& v) {
  double value = 0;
  if (v.is_number()) {
    value = v.get<double>();
  } else if (v.is_string()) {
    const std::string_view text = NumberText(v);
    float read = 0;
    auto [end, ec] = FromChars(text.data(), text.data() + text.size(), read);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    value = read;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The value as a message quotes it: short, a list or an object only by its kind.
std::string Shown(const json& v) {
  switch (v.type()) {
    case json::value_t::array:
      return "a list";
    case json::value_t::object:
      return "an object";
    case json::value_t::null:
      return "null";
    case json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      return "\"" + Excerpt(s, 40) + "\"";
    }
    default:
      return v.dump();
  }
}

// Accepts just what HashText writes: 16 digits in lower case, leading zeros included. Upper-case
// digits are refused.
bool IsHexHash(const std::string& s) {
  if (s.size() != 16) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Why the entry is no level: the first bad field, in words; empty when it is one.
std::string CheckEntry(const json& entry, PlayerLevel& level) {
  // The record is filled field by field as the checks pass, so after a failure it is partly filled
  // and only the returned text tells that it is unusable. It must come in fresh, since the level
  // string is appended to and "difficulty" is judged by the value left in the record.
  auto field = [&](const char* key) -> const json* {
    auto it = entry.find(key);
    return it == entry.end() ? nullptr : &*it;
  };
  const json* id = field("id");
  if (!id) return "has no \"id\"";
  const std::optional<int64_t> idValue = WholeNumber(*id);
  if (!idValue || *idValue < kFirstPlayerLevelId || *idValue > std::numeric_limits<int32_t>::max())
    return "\"id\" is " + Shown(*id) + ", not a whole number from " +
           std::to_string(kFirstPlayerLevelId);
  // Stored before the other fields are checked, so that a message about a later fault can still
  // name the level. The range test above makes the cast lossless.
  level.id = static_cast<int32_t>(*idValue);

  const json* name = field("name");
  if (!name) return "has no \"name\"";
  if (!name->is_string()) return "\"name\" is " + Shown(*name) + ", not text";
  level.name = name->get<std::string>();
  // The length counts bytes, not characters: an accented letter in UTF-8 takes two or more.
  if (level.name.empty() || level.name.size() > kLongestLevelName)
    return "\"name\" " + Shown(*name) + " is not 1 to " + std::to_string(kLongestLevelName) +
           " bytes long";
  // The unsigned type matters: as signed chars, the bytes of non-ASCII UTF-8 text would be
  // negative and would pass for control characters.
  for (unsigned char c : level.name)
    if (c < 0x20 || c == 0x7f) return "\"name\" " + Shown(*name) + " holds a control character";

  const json* speed = field("speed");
  if (!speed) return "has no \"speed\"";
  const std::optional<double> speedValue = DecimalNumber(*speed);
  if (!speedValue || *speedValue < kSlowestSpeed || *speedValue > kFastestSpeed)
    return "\"speed\" is " + Shown(*speed) + ", not a number of " +
           std::to_string(static_cast<int>(kSlowestSpeed)) + " to " +
           std::to_string(static_cast<int>(kFastestSpeed)) + " units a second";
  level.speed = static_cast<float>(*speedValue);

  for (const char* key : {"type", "price"})
    if (const json* v = field(key)) {
      const std::optional<int64_t> value = WholeNumber(*v);
      if (!value || *value != 0)
        return "\"" + std::string(key) + "\" is " + Shown(*v) +
               ", not 0 (a player's level is free)";
    }

  for (int k = 1; k <= 5; ++k) {
    const std::string key = "line_" + std::to_string(k);
    const json* v = field(key.c_str());
    // A missing line is skipped and leaves no gap: "line_1" of "01" and "line_3" of "23" give
    // "0123".
    if (!v) continue;
    if (!v->is_string()) return "\"" + key + "\" is " + Shown(*v) + ", not text";
    level.strLine += v->get_ref<const std::string&>();
  }
  if (level.strLine.size() < 2 || level.strLine[0] != '0')
    return "the level string (\"line_1\" .. \"line_5\") does not start with \"0\" and a tap";
  // Starts after the leading '0', so the index is also the tap's number in the message: in "012x"
  // the bad one is tap 3.
  for (size_t i = 1; i < level.strLine.size(); ++i)
    if (level.strLine[i] < '1' || level.strLine[i] > '3')
      return "the level string (\"line_1\" .. \"line_5\") holds \"" +
             Excerpt(std::string_view(&level.strLine[i], 1), 8) + "\" at tap " + std::to_string(i) +
             "; a tap is 1, 2 or 3";

  if (const json* gain = field("gain")) {
    const std::optional<double> value = DecimalNumber(*gain);
    if (!value || *value < kLowestGain || *value > kHighestGain)
      return "\"gain\" is " + Shown(*gain) + ", not a number of " + std::to_string(kLowestGain) +
             " to " + std::to_string(kHighestGain);
    level.gain = static_cast<float>(*value);
  }
  if (const json* file = field("file")) {
    if (!file->is_string()) return "\"file\" is " + Shown(*file) + ", not text";
    level.sourceFile = file->get<std::string>();
  }
  if (const json* hash = field("songHash")) {
    if (!hash->is_string() || !IsHexHash(hash->get_ref<const std::string&>()))
      return "\"songHash\" is " + Shown(*hash) + ", not 16 hex digits";
    level.songHash = hash->get<std::string>();
  }
  if (const json* song = field("songId")) {
    const std::optional<int64_t> value = WholeNumber(*song);
    // The song's id may be the level's own or less than kDifficultyCount below it, as the levels
    // of one song have neighbouring ids. The sum is done in 64 bits and cannot overflow.
    if (!value || *value < kFirstPlayerLevelId || *value > level.id ||
        *value + kDifficultyCount <= level.id)
      return "\"songId\" is " + Shown(*song) + ", not the first id of this level's song";
    level.songId = static_cast<int32_t>(*value);
  }
  if (const json* difficulty = field("difficulty")) {
    for (int k = 0; k < kDifficultyCount; ++k)
      if (difficulty->is_string() && difficulty->get_ref<const std::string&>() == kDifficultyNames[k])
        level.difficulty = k;
    // Still negative means that no name matched, which also covers a value that is not a string.
    if (level.difficulty < 0)
      return "\"difficulty\" is " + Shown(*difficulty) + ", not \"easy\", \"normal\" or \"hard\"";
  }
  if (const json* bpm = field("bpm")) {
    const std::optional<double> value = DecimalNumber(*bpm);
    if (!value || *value < kSlowestBpm || *value > kFastestBpm)
      return "\"bpm\" is " + Shown(*bpm) + ", not a tempo of " +
             std::to_string(static_cast<int>(kSlowestBpm)) + " to " +
             std::to_string(static_cast<int>(kFastestBpm)) + " beats a minute";
    level.bpm = *value;
  }
  if (const json* tempo = field("tempo")) {
    const std::optional<double> value = DecimalNumber(*tempo);
    bool known = false;
    // Exact comparison, with no tolerance: 1.49 is refused rather than taken as 1.5. `known` can
    // only become true when there is a value, so reading it below is valid.
    for (double choice : kTempoChoices) known = known || (value && *value == choice);
    if (!known) return "\"tempo\" is " + Shown(*tempo) + ", not 0.5, 1, 1.5 or 2";
    level.tempo = *value;
  }
  return {};
}

// Parses the text with every value deeper than kDeepestNesting dropped as it is read (the
// parse itself keeps no recursion), noting the entries of "Level" that held one.
std::optional<json> ParseShallow(const std::string& text, std::set<size_t>& deepEntries) {
  bool inLevel = false;
  size_t entry = 0;
  auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
    using E = json::parse_event_t;
    // The root object opens at depth 0, so its keys arrive at depth 1 and the elements of its
    // lists at depth 2. Each root key sets `inLevel` anew and restarts the count.
    if (depth == 1 && event == E::key) {
      inLevel = parsed.is_string() && parsed.get_ref<const std::string&>() == "Level";
      entry = 0;
    }
    const bool starts = event == E::object_start || event == E::array_start;
    // Counts an element when it opens, or when it is a plain value, so `entry - 1` is the index of
    // the element being read. The end events are not counted, or each object would count twice.
    if (inLevel && depth == 2 && (starts || event == E::value)) ++entry;
    if (starts && depth >= kDeepestNesting) {
      if (inLevel && depth > 2) deepEntries.insert(entry - 1);
      return false;  // dropped, with all it holds
    }
    return true;
  };
  json parsed = json::parse(text, callback, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error comes back as a discarded value.
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

const char* KindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::array:
      return "a list";
    case json::value_t::object:
      return "an object";
    case json::value_t::string:
      return "text";
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "true or false";
    default:
      return "a number";
  }
}

std::mutex& ReportedMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& Reported() {
  static std::set<std::string> lines;
  return lines;
}

}  // namespace

// For a file whose text could not be obtained at all. `root` and `levels` are not filled, so
// callers must look at `readable` first.
PlayerCatalogue UnreadablePlayerCatalogue(const std::string& file, const std::string& why) {
  PlayerCatalogue c;
  c.readable = false;
  c.problem = "the player's level file " + file + " cannot be read (" + why +
              "); it is left as it is and none of its levels are loaded";
  return c;
}

// Checks one entry on its own. Repeated ids and too deep nesting are not looked at here;
// ReadPlayerCatalogue handles both.
std::string CheckPlayerLevelEntry(const json& entry, PlayerLevel& level) {
  if (!entry.is_object()) return std::string("is ") + KindOf(entry) + ", not a level";
  return CheckEntry(entry, level);
}

// The pointer leads into this catalogue's own list, so it must not be kept past the catalogue or a
// change to `levels`.
const PlayerLevel* PlayerCatalogue::Find(int32_t id) const {
  for (const PlayerLevel& level : levels)
    if (level.id == id) return &level;
  return nullptr;
}

PlayerCatalogue ReadPlayerCatalogue(const std::string& text, const std::string& file) {
  PlayerCatalogue c;
  const std::string named = "the player's level file " + file;
  auto unreadable = [&](const std::string& why) {
    c.readable = false;
    c.problem = named + " " + why + "; it is left as it is and none of its levels are loaded";
    return c;
  };
  std::set<size_t> deepEntries;
  std::optional<json> parsed = ParseShallow(text, deepEntries);
  if (!parsed) {
    std::string why;
    // A second parse, made only for its error text; the result is dropped.
    ParseJsonText(text, why);
    return unreadable("is not JSON (" + (why.empty() ? std::string("cannot be parsed") : why) +
                      ")");
  }
  if (!parsed->is_object())
    return unreadable(std::string("holds ") + KindOf(*parsed) +
                      ", not an object with a \"Level\" list");
  // A missing "Level" is not an error: an empty list is put in, so the root kept below has one in
  // every case.
  auto list = parsed->find("Level");
  if (list == parsed->end()) {
    (*parsed)["Level"] = json::array();
  } else if (!list->is_array()) {
    return unreadable(std::string("has ") + KindOf(*list) + " for \"Level\", not a list");
  }
  // The root keeps unknown keys and the entries that are left out of `levels`, apart from values
  // dropped for their depth.
  c.root = std::move(*parsed);

  if (auto next = c.root.find("nextId"); next != c.root.end()) {
    const std::optional<int64_t> value = WholeNumber(*next);
    if (value && *value >= kFirstPlayerLevelId && *value <= std::numeric_limits<int32_t>::max())
      c.nextId = static_cast<int32_t>(*value);
    else
      c.skipped.push_back(named + ": \"nextId\" is " + Shown(*next) +
                          ", not an id; the next id is taken from the levels and their files");
  }

  std::set<int32_t> seen;
  const json& levels = c.root["Level"];
  for (size_t index = 0; index < levels.size(); ++index) {
    const json& entry = levels[index];
    const std::string where = named + ": entry " + std::to_string(index + 1);
    if (!entry.is_object()) {
      c.skipped.push_back(where + " is " + KindOf(entry) + ", not a level; it is left out");
      continue;
    }
    // Its id counts even when the rest of it is bad: the id stays taken.
    if (auto id = entry.find("id"); id != entry.end())
      if (std::optional<int64_t> value = WholeNumber(*id);
          value && *value <= std::numeric_limits<int32_t>::max() && *value > c.highestId)
        c.highestId = static_cast<int32_t>(*value);
    PlayerLevel level;
    // Depth is asked first because such an entry has already lost its deep values, and checking
    // the remainder would mislead.
    std::string why = deepEntries.count(index)
                          ? "nests deeper than " + std::to_string(kDeepestNesting) + " levels"
                          : CheckEntry(entry, level);
    // An id is entered only once its entry has passed, so a bad entry does not block a later good
    // one with the same id. Among good ones the first wins.
    if (why.empty() && !seen.insert(level.id).second)
      why = "repeats the id " + std::to_string(level.id) + " of an entry before it";
    if (!why.empty()) {
      const std::string which =
          level.id ? where + " (level " + std::to_string(level.id) + ")" : where;
      c.skipped.push_back(which + ": " + why + "; the level is left out");
      continue;
    }
    c.levels.push_back(std::move(level));
  }
  return c;
}

void ReportPlayerCatalogue(const PlayerCatalogue& catalogue) {
  std::vector<std::string> lines = catalogue.skipped;
  if (!catalogue.readable) lines.insert(lines.begin(), catalogue.problem);
  for (const std::string& line : lines) {
    {
      // Test and insert happen under one lock, so two threads cannot both log the same line. The
      // lock is released before the logging itself.
      std::lock_guard<std::mutex> hold(ReportedMutex());
      if (!Reported().insert(line).second) continue;
    }
    LogWarning(line);
  }
}

// Makes lines that were logged before be logged again at the next report.
void ForgetReportedCatalogueLines() {
  std::lock_guard<std::mutex> hold(ReportedMutex());
  Reported().clear();
}

json PlayerLevelJson(const PlayerLevel& l) {
  json j;
  j["id"] = l.id;
  j["name"] = l.name;
  j["speed"] = l.speed;
  j["type"] = 0;  // free: it is the player's own song
  j["price"] = 0;
  const size_t n = l.strLine.size();
  size_t at = 0;
  for (size_t k = 0; k < 5; ++k) {
    // Spreads the string evenly, the first n % 5 lines taking one character more: 12 characters
    // give 3, 3, 2, 2, 2. Joined in order they give the same string again, and a short one leaves
    // the last lines empty.
    const size_t len = n / 5 + (k < n % 5 ? 1 : 0);
    j["line_" + std::to_string(k + 1)] = l.strLine.substr(at, len);
    at += len;
  }
  // Rounding to four decimals hides the float's widening: 0.7f is 0.69999999 as a double and is
  // written as 0.7.
  j["gain"] = std::round(static_cast<double>(l.gain) * 10000) / 10000;
  j["file"] = l.sourceFile;
  // From here on, a field without a value is left out, not written as a blank that CheckEntry
  // would refuse.
  if (!l.songHash.empty()) j["songHash"] = l.songHash;
  if (l.songId) j["songId"] = l.songId;
  if (l.difficulty >= 0 && l.difficulty < kDifficultyCount)
    j["difficulty"] = kDifficultyNames[l.difficulty];
  if (l.bpm > 0) j["bpm"] = std::round(l.bpm * 100) / 100;
  if (l.tempo != 1) j["tempo"] = l.tempo;
  return j;
}

// `hash` carries the state, so data can be fed in pieces: hashing "a" and passing the result in
// with "b" equals hashing "ab" at once. The product wraps at 64 bits.
uint64_t HashBytes(std::string_view bytes, uint64_t hash) {
  for (const char c : bytes) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the
    // hash would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string HashText(uint64_t hash) {
  char buf[20];
  // Zero-padded to a fixed width, so 255 gives "00000000000000ff"; the buffer has room for the 16
  // digits and the terminator.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

}  // namespace zb
