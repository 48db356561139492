/*
 * Keeps the catalogue of a levels folder, vets names, holds a job's staging folder and picks ids
 * for new levels. NextFreeId ties the parts together: it starts from the floor FirstFreeId gives,
 * the catalogue passed in and the numbers IdOfFileName reads off the files on disk, and goes past
 * the highest. The id is computed, not reserved, so it holds only until something else is added.
 */
#include "import/levels_folder.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/file_read.h"

namespace zb {

using json = nlohmann::ordered_json;

PlayerCatalogue ReadCatalogueIn(const InsideFolder& folder) {
  const std::string shown = (folder.path() / kCatalogueFile).string();
  // Absent is told apart from unreadable here: only an absent file counts as an empty catalogue,
  // the other carries its reason on.
  if (folder.KindOf(kCatalogueFile) == InsideFolder::Kind::kNone) return {};
  std::string text, why;
  if (!ReadWholeFile(folder.path() / kCatalogueFile, kMaxLevelFileBytes, text, why))
    return UnreadablePlayerCatalogue(shown, why);
  return ReadPlayerCatalogue(text, shown);
}

bool WriteCatalogue(const InsideFolder& folder, const json& root, std::string& error) {
  // The replace handler swaps invalid UTF-8 for a replacement character, where the default would
  // throw.
  return folder.WriteWhole(kCatalogueFile,
                           root.dump(2, ' ', false, json::error_handler_t::replace) + "\n", error);
}

int32_t IdOfFileName(const std::string& name) {
  int64_t id = 0;
  size_t at = 0;
  // Ten digits suffice for INT32_MAX and cannot overflow int64_t; an eleventh is left as a
  // character that is not '.', so the name gives 0, as "12a.json" does.
  for (; at < name.size() && at < 10 && name[at] >= '0' && name[at] <= '9'; ++at)
    id = id * 10 + (name[at] - '0');
  if (at == 0 || (at < name.size() && name[at] != '.') || id > INT32_MAX) return 0;
  return static_cast<int32_t>(id);
}

// The result points into `catalogue`, so it lasts only while its levels stay unchanged.
const PlayerLevel* SameSong(const PlayerCatalogue& catalogue, const std::string& hash) {
  for (const PlayerLevel& level : catalogue.levels)
    if (!hash.empty() && level.songHash == hash) return &level;
  return nullptr;
}

bool NameStaysInside(const std::string& name) {
  if (name.empty() || name.size() > kLongestLevelName || name == "." ||
      name.find("..") != std::string::npos)
    return false;
  // Unsigned, so UTF-8 bytes above 0x7f pass instead of comparing as negative.
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == 0x7f) return false;
  return true;
}

Staging::~Staging() {
  // Lock and folder handle go before the tree that holds them is removed.
  running.reset();
  folder.reset();
  if (levels && !name.empty()) levels->RemoveTree(name);
}

bool Staging::Begin(const InsideFolder& in, std::string folderName, std::string& error) {
  levels = &in;
  name = std::move(folderName);
  levels->RemoveTree(name);  // a folder of a process that had this PID before
  folder = levels->Sub(name, true, error);
  if (!folder) return false;
  running = folder->TryLock(kRunningFile);
  return true;
}

// With F the first player id, a highest shipped id below F gives F; F or anything above gives F +
// 1.
int32_t FirstFreeId(const std::filesystem::path& assets) {
  std::string text, why;
  int64_t highest = 0;
  if (ReadWholeFile(assets / "levels.json", kMaxLevelFileBytes, text, why)) {
    const json root = json::parse(text, nullptr, false);
    if (root.is_object() && root.contains("Level") && root["Level"].is_array())
      for (const json& l : root["Level"])
        if (l.is_object() && l.contains("id") && l["id"].is_number_integer())
          highest = std::max(highest, l["id"].get<int64_t>());
  }
  // Far past the first player's id is no shipped level: the player's ids start there anyway.
  return static_cast<int32_t>(
      std::max<int64_t>(kFirstPlayerLevelId, std::min<int64_t>(highest, kFirstPlayerLevelId) + 1));
}

std::optional<int32_t> NextFreeId(int32_t firstFree, const InsideFolder& levels,
                                  const PlayerCatalogue& catalogue) {
  int64_t next =
      std::max<int64_t>({int64_t{firstFree}, catalogue.nextId, int64_t{catalogue.highestId} + 1});
  for (const char* sub : {"Maps", "Musics", kAnalysisFolder}) {
    std::string ignored;
    if (levels.KindOf(sub) != InsideFolder::Kind::kFolder) continue;
    if (std::optional<InsideFolder> files = levels.Sub(sub, false, ignored))
      for (const std::string& file : files->Names())
        next = std::max(next, int64_t{IdOfFileName(file)} + 1);
  }
  // The last id of the run must fit, not just the first.
  if (next + kDifficultyCount - 1 > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(next);
}

}  // namespace zb
