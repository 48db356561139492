// The player's catalogue reader: any text gives levels and lines, or one line, never a
// crash; the levels it gives write back and read again as they were, and the file as read
// writes back (an import or a removal writes it) without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/player_catalogue.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (zb::fuzz::QuietLog(), true);
  (void)quiet;
  using json = nlohmann::ordered_json;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zb::PlayerCatalogue read = zb::ReadPlayerCatalogue(text, "levels.json");
  zb::ReportPlayerCatalogue(read);
  if (!read.readable) return 0;
  // The write-back of an import: the root as read, plus an entry.
  json root = read.root;
  json levels = json::array();
  for (const zb::PlayerLevel& level : read.levels) levels.push_back(zb::PlayerLevelJson(level));
  root["Level"].push_back(levels.empty() ? json::object() : levels.front());
  (void)root.dump(2, ' ', false, json::error_handler_t::replace);
  // What was read writes back and reads again alike.
  const zb::PlayerCatalogue again = zb::ReadPlayerCatalogue(
      json{{"Level", levels}}.dump(-1, ' ', false, json::error_handler_t::replace), "again");
  if (again.levels.size() != read.levels.size()) std::abort();
  for (size_t i = 0; i < read.levels.size(); ++i)
    if (again.levels[i].id != read.levels[i].id ||
        again.levels[i].strLine != read.levels[i].strLine ||
        again.levels[i].name != read.levels[i].name)
      std::abort();
  return 0;
}
