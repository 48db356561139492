/*
 * Packs the maps of one song, with the song and a picture, into a zip archive, and reads such an
 * archive back. LevelFileBytes builds the archive in memory. ReadLevelFileBytes checks in steps,
 * each relying on the one before: the archive's list of entries, level.json, the set of files that
 * it calls for, then the maps, the picture and the song. The first failure ends the read with one
 * line in `error` and no contents. In LevelFileContents, `levels` and `maps` run side by side:
 * index k in both is the same map.
 */
#include "import/level_file.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/file_read.h"
#include "platform/log.h"
#include "platform/templates.h"
#include "platform/utf8_text.h"
#include "platform/world.h"
#include "track/track_room.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr const char* kLevelJson = "level.json";
constexpr const char* kPicture = "picture.png";
constexpr const char* kSongStem = "song";
// The slash at the end makes this both the start of a map's path and the name under which an
// archive lists the folder itself.
constexpr const char* kMapsFolder = "maps/";
// The signature at the start of a PNG file. It holds no zero byte, so the string_view gets its
// full length from the literal.
constexpr std::string_view kPngMagic = "\x89PNG\r\n\x1a\n";
// The extensions the game plays a song from (the clip cache's), in the order it tries them.
constexpr const char* kSongExtensions[] = {".ogg", ".wav", ".flac", ".mp3", ".opus"};

// Discards rather than closes, as an archive opened for reading has nothing to write back. The
// archive's own source goes with it.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
// An entry must be closed before its archive goes: the reader holds one no longer than a single
// call of `read`.
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// Copies the text, which belongs to the error: call this before zip_error_fini.
std::string ZipErrorText(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? text : "unknown zip error";
}

// ---------------------------------------------------------------- writing

bool AddEntry(zip_t* zip, const std::string& name, std::string_view bytes, bool deflate,
              std::string& error) {
  // The archive copies nothing until it is closed: the bytes live in `contents` till then.
  zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
  if (!source) {
    error = "cannot add " + name + ": " + zip_strerror(zip);
    return false;
  }
  const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive takes the source over only when zip_file_add succeeds; after a failure it is
    // still ours to free.
    zip_source_free(source);
    error = "cannot add " + name + ": " + zip_strerror(zip);
    return false;
  }
  // The song and the picture are packed already: stored as they are.
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                           deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
  // Plain files for every reader: no link, no execute bit.
  zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                   (S_IFREG | 0644u) << 16);
  return true;
}

// A level without a difficulty (-1) gives "map", so the only map of such a song is maps/map.json.
std::string DifficultyName(int difficulty) {
  return difficulty >= 0 && difficulty < kDifficultyCount ? kDifficultyNames[difficulty] : "map";
}

// What belongs to the song is taken from the first level alone, so the levels must agree on it;
// only difficulty, speed and level string are written for each map. `levels` must not be empty,
// which LevelFileBytes checks before it calls this.
json LevelJson(const LevelFileContents& c) {
  const PlayerLevel& first = c.levels.front();
  json j;
  j["format"] = std::to_string(kLevelFileMajor) + "." + std::to_string(kLevelFileMinor);
  j["name"] = first.name;
  j["song"] = std::string(kSongStem) + c.songExtension;
  j["songHash"] = first.songHash;
  if (!first.sourceFile.empty()) j["file"] = first.sourceFile;
  // A float widened to double shows its own rounding error in JSON, 0.1f as 0.10000000149011612.
  // Rounding to four decimals as a double writes 0.1.
  j["gain"] = std::round(static_cast<double>(first.gain) * 10000) / 10000;
  // An unknown tempo is left out, not written as 0: the catalogue's check takes an absent "bpm",
  // but 0 lies below kSlowestBpm.
  if (first.bpm > 0) j["bpm"] = std::round(first.bpm * 100) / 100;
  if (first.tempo != 1) j["tempo"] = first.tempo;
  json levels = json::array();
  for (const PlayerLevel& level : c.levels) {
    json l;
    if (level.difficulty >= 0) l["difficulty"] = kDifficultyNames[level.difficulty];
    l["speed"] = level.speed;
    l["level"] = level.strLine;
    levels.push_back(std::move(l));
  }
  j["levels"] = std::move(levels);
  return j;
}

// ---------------------------------------------------------------- reading

// One entry of the archive as its central directory gives it.
struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  // Both are what the archive declares. `size` is only a claim until `read` has unpacked the entry
  // and compared.
  uint64_t size = 0, packed = 0;
};

// Why an entry's name is no name of a level file's (climbing out, absolute, odd), or empty.
std::string BadName(const std::string& name) {
  if (name.empty()) return "has an empty name";
  // The colon in second place catches a drive letter, as in "C:song.ogg".
  if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
    return "is an absolute path";
  // Unsigned, so that the bytes of a UTF-8 letter count as above 0x7f and not as negative, which
  // would be below 0x20.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '\\') return "has a control character or a backslash";
  // Goes through the parts between slashes and refuses one that is exactly "..": "a/../b" fails,
  // "a..b" passes. With <= the part after the last slash is looked at too; for "maps/" that part
  // is empty and does no harm.
  size_t at = 0;
  while (at <= name.size()) {
    const size_t end = std::min(name.find('/', at), name.size());
    if (name.compare(at, end - at, "..") == 0) return "climbs out of its folder (\"..\")";
    at = end + 1;
  }
  return {};
}

// The file's "MAJOR.MINOR", or nullopt.
std::optional<std::pair<int, int>> ReadFormat(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  const size_t dot = s.find('.');
  // Wants at least one character on each side of the dot, so ".5" and "1." are no formats.
  if (dot == std::string::npos || dot == 0 || dot + 1 >= s.size() || s.size() > 12)
    return std::nullopt;
  int major = 0, minor = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == dot) continue;
    // Only the first dot is skipped, so a second one fails here: "1.2.3" is refused. The halves
    // are whole numbers, not a decimal: "1.10" is minor 10, later than "1.9".
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    (i < dot ? major : minor) = (i < dot ? major : minor) * 10 + (s[i] - '0');
  }
  return std::pair{major, minor};
}

// level.json parsed with anything nested deeper than a level's fields dropped as it is read;
// `deep` tells that something was.
std::optional<json> ParseLevelJson(const std::string& text, bool& deep) {
  // Returning false drops the value that is about to start, and the parser goes on with the rest.
  // The root starts at depth 0, so depths 0 to 15 are kept.
  auto callback = [&](int depth, json::parse_event_t event, json&) {
    const bool starts =
        event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (starts && depth >= kDeepestNesting) {
      deep = true;
      return false;
    }
    return true;
  };
  json parsed = json::parse(text, callback, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error comes back as a discarded value.
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// The map's text checked as a map of a level string of `taps` characters: a template that
// parses, whose root counts that many nodes. Empty when it is one, else why not.
std::string CheckMap(const std::string& text, const std::string& shown, size_t taps) {
  // The map's components are known by their registration, as when a map loads in the game.
  static const bool registered = [] {
    // A static's initialiser runs once, so the registration is done for the first map checked and
    // not again.
    World registration;
    RegisterTrackRoom(registration);
    return true;
  }();
  (void)registered;
  std::string why;
  std::shared_ptr<const ObjectTemplate> tpl = TemplateLibrary::Parse(text, shown, &why);
  if (!tpl) return why.empty() ? shown + " is no map" : why;
  const nlohmann::json& r = tpl->root();
  auto components = r.find("components");
  if (components != r.end() && components->is_array())
    for (const nlohmann::json& c : *components)
      if (c.is_object() && c.value("type", "") == "MapManager") {
        // The first MapManager decides. `taps` is the length of the whole level string, its
        // leading "0" counted: for "0123" numNodeAll must be 4. It must be a whole number in the
        // JSON, so 4.0 does not pass.
        auto nodes = c.find("numNodeAll");
        if (nodes != c.end() && nodes->is_number_integer() &&
            nodes->get<int64_t>() == static_cast<int64_t>(taps))
          return {};
        return shown + " counts " + (nodes != c.end() ? nodes->dump() : std::string("no")) +
               " nodes, but its level string has " + std::to_string(taps) + " taps";
      }
  return shown + " has no MapManager at its root: it is no map";
}

}  // namespace

// Upper and lower case count as the same. Only the file's extension is lowered, so
// kLevelFileExtension has to be in lower case itself.
bool IsLevelFileName(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == kLevelFileExtension;
}

// Writer and reader both get a map's path here, so they agree on it: 0 gives maps/easy.json, -1
// gives maps/map.json.
std::string LevelFileMapName(int difficulty) {
  return kMapsFolder + DifficultyName(difficulty) + ".json";
}

std::optional<std::string> LevelFileBytes(const LevelFileContents& c, std::string& error) {
  // LevelJson takes the front level and the loop below indexes `maps` by the levels' count; both
  // rest on this check.
  if (c.levels.empty() || c.levels.size() != c.maps.size()) {
    error = "a level file needs at least one map, and one map for each level";
    return std::nullopt;
  }
  // Needs a variable of its own that lives to the end: the archive reads these bytes only in
  // zip_close, when a temporary would be gone.
  const std::string levelJson = LevelJson(c).dump(2) + "\n";
  zip_error_t zerror;
  zip_error_init(&zerror);
  // An archive made in memory: the buffer source becomes the archive's bytes as it closes.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerror);
  zip_t* zip = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &zerror) : nullptr;
  if (!zip) {
    error = "cannot make a level file: " + ZipErrorText(&zerror);
    // A failed open does not take the source over, so it has to be freed here.
    if (buffer) zip_source_free(buffer);
    zip_error_fini(&zerror);
    return std::nullopt;
  }
  zip_source_keep(buffer);  // outlives the archive: its bytes are read after the close
  bool added = AddEntry(zip, kLevelJson, levelJson, true, error);
  // After the first failure nothing more is added, and `error` keeps that failure's reason.
  added = added && AddEntry(zip, std::string(kSongStem) + c.songExtension, c.song, false, error);
  for (size_t k = 0; added && k < c.levels.size(); ++k)
    added = AddEntry(zip, LevelFileMapName(c.levels[k].difficulty), c.maps[k], true, error);
  added = added && AddEntry(zip, kPicture, c.picture, false, error);
  if (!added || zip_close(zip) != 0) {
    // AddEntry has set `error` itself; only a failed close still needs its text, taken before the
    // discard because it belongs to the archive.
    if (added) error = std::string("cannot make a level file: ") + zip_strerror(zip);
    // zip_close frees the archive only when it succeeds, so after a failure it is discarded. The
    // free after it gives back the reference that zip_source_keep took.
    zip_discard(zip);
    zip_source_free(buffer);
    zip_error_fini(&zerror);
    return std::nullopt;
  }
  std::string bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  // The closed archive has left its finished bytes in the buffer source. A short read clears
  // `bytes`, and as a finished archive is never empty, an empty string below stands for a failure
  // in each of these steps.
  if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(st.size);
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    if (got != static_cast<zip_int64_t>(st.size)) bytes.clear();
  }
  zip_source_free(buffer);
  zip_error_fini(&zerror);
  if (bytes.empty()) {
    error = "cannot make a level file: its bytes could not be read back";
    return std::nullopt;
  }
  return bytes;
}

std::optional<LevelFileContents> ReadLevelFileBytes(std::string_view bytes,
                                                    const std::string& shown, std::string& error) {
  auto fail = [&](const std::string& why) -> std::optional<LevelFileContents> {
    error = shown + ": " + why + "; nothing is imported";
    return std::nullopt;
  };
  if (bytes.size() > kMaxLevelFileUnpacked)
    return fail("is larger than " + std::to_string(kMaxLevelFileUnpacked >> 20) + " MB");
  zip_error_t zerror;
  zip_error_init(&zerror);
  // The 0 leaves the memory with the caller and nothing is copied, so `bytes` must stay valid
  // until `zip` is gone at the end of this call.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerror);
  Zip zip(source ? zip_open_from_source(source, ZIP_RDONLY, &zerror) : nullptr);
  if (!zip) {
    const std::string why = ZipErrorText(&zerror);
    // As in writing, a source whose open failed is not the archive's and is freed here; after a
    // good open `zip` owns it.
    if (source) zip_source_free(source);
    zip_error_fini(&zerror);
    return fail("is not a level file (not a zip archive: " + why + ")");
  }
  zip_error_fini(&zerror);

  // The central directory: names, links, sizes, before a byte is unpacked.
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0) return fail("is not a level file (its list of files cannot be read)");
  // The number of entries is bounded before the loop, which keeps a record of each.
  if (static_cast<uint64_t>(count) > kMaxLevelFileEntries)
    return fail("holds " + std::to_string(count) + " entries; a level file holds at most " +
                std::to_string(kMaxLevelFileEntries));
  std::map<std::string, Entry> entries;
  uint64_t declared = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.get(), i, ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return fail("entry " + std::to_string(i + 1) + " cannot be read");
    Entry e;
    e.index = i;
    e.name = st.name;
    // The name comes from the file and may be long or no valid text, so the messages show a
    // repaired and shortened copy. The lookups use the name as it is.
    const std::string quoted = "\"" + Excerpt(WithBadBytesReplaced(e.name), 60) + "\"";
    if (std::string why = BadName(e.name); !why.empty())
      return fail("the entry " + quoted + " " + why);
    // On Unix the upper 16 bits of the attributes are the file's mode, where AddEntry puts it too.
    // For other systems the bits mean something else, so the link test asks for the system first.
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip.get(), i, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16))
      return fail("the entry " + quoted + " is a symbolic link");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return fail("the entry " + quoted + " is encrypted");
    if ((st.valid & ZIP_STAT_COMP_METHOD) &&
        st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
      return fail("the entry " + quoted + " is packed in a way a level file is not (only stored " +
                  "or deflated)");
    e.size = st.size;
    e.packed = st.comp_size;
    // emplace does not overwrite, so a second entry of the same name shows up here. From then on a
    // name stands for exactly one entry.
    if (!entries.emplace(e.name, e).second)
      return fail("the entry " + quoted + " is there twice");
    // Each size is capped at one past the limit before it is added, so a huge declared size cannot
    // wrap the sum round to a small one; a single such entry already fails the check that follows.
    declared += std::min<uint64_t>(e.size, kMaxLevelFileUnpacked + 1);
    if (declared > kMaxLevelFileUnpacked)
      return fail("unpacks to more than " + std::to_string(kMaxLevelFileUnpacked >> 20) +
                  " MB in all");
    // Multiplied rather than divided, so a packed size of 0 needs no case of its own: 10 bytes
    // said to come from 0 give 10 > 0 and are refused. An empty entry passes.
    if (e.size > 0 && static_cast<double>(e.size) > kMaxLevelFileRatio * static_cast<double>(e.packed))
      return fail("the entry " + quoted + " unpacks to over " +
                  std::to_string(static_cast<int>(kMaxLevelFileRatio)) +
                  " times its packed size (a zip bomb)");
  }

  // Unpacks one entry, trusting none of its declared size: it must unpack to exactly that.
  uint64_t unpacked = 0;
  // Returns why the entry cannot be read, or an empty string with its bytes in `out`.
  auto read = [&](const Entry& e, size_t limit, std::string& out) -> std::string {
    const std::string quoted = "\"" + e.name + "\"";
    // Comes before the assign below, so the declared size never makes `out` larger than `limit`.
    if (e.size > limit)
      return quoted + " is " + std::to_string(e.size) + " bytes, more than the " +
             std::to_string(limit) + " it may be";
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip.get(), e.index, 0));
    if (!file) return quoted + " cannot be unpacked (" + zip_strerror(zip.get()) + ")";
    out.assign(static_cast<size_t>(e.size), '\0');
    zip_int64_t got = e.size ? zip_fread(file.get(), out.data(), e.size) : 0;
    char extra = 0;
    // One byte past the declared size tells a file that unpacks to more than it says.
    const zip_int64_t more = got >= 0 ? zip_fread(file.get(), &extra, 1) : 0;
    if (got < 0 || more < 0)
      return quoted + " is damaged (" + zip_file_strerror(file.get()) + ")";
    // For an entry that declares 100 bytes, one that holds 60 gives `got` 60, and one that holds
    // 140 gives 100 and then `more` 1.
    if (static_cast<uint64_t>(got) != e.size || more != 0)
      return quoted + " does not unpack to the size its entry declares";
    unpacked += e.size;
    if (unpacked > kMaxLevelFileUnpacked)
      return "it unpacks to more than " + std::to_string(kMaxLevelFileUnpacked >> 20) + " MB in all";
    return {};
  };

  auto levelEntry = entries.find(kLevelJson);
  if (levelEntry == entries.end()) return fail("holds no level.json: it is no level file");
  std::string text;
  // Read before the other entries, because it says which of them there must be.
  if (std::string why = read(levelEntry->second, kMaxLevelJsonBytes, text); !why.empty())
    return fail(why);
  bool deep = false;
  std::optional<json> parsed = ParseLevelJson(text, deep);
  if (!parsed) return fail("level.json is not JSON");
  // The parser dropped the deep part and went on, so `parsed` is incomplete; it is refused rather
  // than taken as if fields were absent.
  if (deep)
    return fail("level.json nests deeper than " + std::to_string(kDeepestNesting) + " levels");
  if (!parsed->is_object()) return fail("level.json holds no object");
  const json& root = *parsed;
  // The pointer leads into `parsed`, which stays unchanged to the end of the call; null means the
  // key is absent.
  auto field = [&](const char* key) -> const json* {
    auto it = root.find(key);
    return it == root.end() ? nullptr : &*it;
  };

  LevelFileContents contents;
  const json* format = field("format");
  const std::optional<std::pair<int, int>> version = format ? ReadFormat(*format) : std::nullopt;
  if (!version) return fail("level.json gives no \"format\" (\"MAJOR.MINOR\")");
  const std::string versionText = std::to_string(version->first) + "." +
                                  std::to_string(version->second);
  if (version->first > kLevelFileMajor)
    return fail("is a level file of format " + versionText + ", made by a newer zigbeat; this " +
                "one opens format " + std::to_string(kLevelFileMajor) + ".x: update zigbeat to " +
                "open it");
  if (version->first < kLevelFileMajor)
    return fail("gives format " + versionText + ", which no zigbeat wrote");
  // A higher minor is let through and handed on. Keys of level.json that this code does not ask
  // for are passed over without an error.
  contents.minor = version->second;

  const json* song = field("song");
  // The extension is copied from the list, not from the file, so the song's entry name built from
  // it is one of five.
  for (const char* ext : kSongExtensions)
    if (song && song->is_string() && song->get_ref<const std::string&>() == kSongStem + std::string(ext))
      contents.songExtension = ext;
  if (contents.songExtension.empty())
    return fail("level.json's \"song\" is not song.ogg, .wav, .flac, .mp3 or .opus");
  // Asked for here because the catalogue's check lets a level without a hash pass, while the
  // comparison with the song at the end needs one.
  const json* hash = field("songHash");
  if (!hash) return fail("level.json has no \"songHash\"");
  const json* levels = field("levels");
  // An empty list must fail here: the hash check at the end takes the front level.
  if (!levels || !levels->is_array() || levels->empty() ||
      levels->size() > static_cast<size_t>(kDifficultyCount))
    return fail("level.json's \"levels\" is not a list of 1 to 3 maps");

  // Each map is checked as the player's catalogue checks an entry: the file's fields put in an
  // entry of the catalogue's keys.
  std::set<int> difficulties;
  for (size_t k = 0; k < levels->size(); ++k) {
    const json& l = (*levels)[k];
    const std::string which = "level.json's map " + std::to_string(k + 1);
    if (!l.is_object()) return fail(which + " is no object");
    // -1 stays only when the key is absent, and that passes only for a song of one map. A key with
    // any other value than the three names is refused.
    int difficulty = -1;
    if (auto d = l.find("difficulty"); d != l.end()) {
      for (int n = 0; n < kDifficultyCount; ++n)
        if (d->is_string() && d->get_ref<const std::string&>() == kDifficultyNames[n])
          difficulty = n;
      if (difficulty < 0)
        return fail(which + ": \"difficulty\" is not \"easy\", \"normal\" or \"hard\"");
    } else if (levels->size() > 1) {
      return fail(which + " has no \"difficulty\", and a song of several maps names each one's");
    }
    if (difficulty >= 0 && !difficulties.insert(difficulty).second)
      return fail(which + " repeats the difficulty \"" + kDifficultyNames[difficulty] + "\"");
    if (difficulty < 0) difficulties.insert(-1);
    json entry;
    // The file gives no ids but an entry needs one, so they are made up in the way an import lays
    // a song: hard gets 10003 with songId 10001, a map without a difficulty 10001.
    entry["id"] = kFirstPlayerLevelId + std::max(difficulty, 0);
    // Copied unchecked, and an absent key stays absent, so the catalogue's check judges the file's
    // own values. Each map gets the same song fields, which lets the front level stand for all of
    // them later.
    for (const char* key : {"name", "gain", "songHash", "file", "bpm", "tempo"})
      if (const json* v = field(key)) entry[key] = *v;
    if (auto v = l.find("speed"); v != l.end()) entry["speed"] = *v;
    // The whole level string goes into the first line: the catalogue joins its lines into one
    // string anyway.
    if (auto v = l.find("level"); v != l.end()) entry["line_1"] = *v;
    if (difficulty >= 0) {
      entry["songId"] = kFirstPlayerLevelId;
      entry["difficulty"] = kDifficultyNames[difficulty];
    }
    PlayerLevel level;
    if (std::string why = CheckPlayerLevelEntry(entry, level); !why.empty()) {
      // The catalogue's words for its keys, in the file's.
      const std::string lines = "(\"line_1\" .. \"line_5\")";
      if (const size_t at = why.find(lines); at != std::string::npos)
        why.replace(at, lines.size(), "(\"level\")");
      return fail((difficulty >= 0 ? "level.json's " + DifficultyName(difficulty) + " map"
                                   : which) +
                  ": " + why);
    }
    contents.levels.push_back(std::move(level));
  }
  // Sorted before the maps are unpacked: the loop that fills `maps` follows this order, and that
  // keeps the two lists side by side.
  std::sort(contents.levels.begin(), contents.levels.end(),
            [](const PlayerLevel& a, const PlayerLevel& b) { return a.difficulty < b.difficulty; });

  // Exactly the files level.json names, and no other.
  std::set<std::string> expected = {kLevelJson, kPicture, kSongStem + contents.songExtension};
  for (const PlayerLevel& level : contents.levels) expected.insert(LevelFileMapName(level.difficulty));
  // Checked in both directions, first for missing files and then for surplus ones. As each
  // expected name is there, entries[name] below finds its entry and does not add an empty one.
  for (const std::string& name : expected)
    if (!entries.count(name)) return fail("holds no " + name);
  for (const auto& [name, entry] : entries)
    if (!expected.count(name) && name != kMapsFolder)  // a zip tool may list the folder itself
      return fail("holds \"" + Excerpt(WithBadBytesReplaced(name), 60) + "\", which is no " +
                  "file of a level file's");
  // A folder's entry has no contents, so one with a size is a file under the folder's name.
  if (auto folder = entries.find(kMapsFolder); folder != entries.end() && folder->second.size)
    return fail("\"maps/\" is a file that should be a folder");

  for (const PlayerLevel& level : contents.levels) {
    const std::string name = LevelFileMapName(level.difficulty);
    std::string map;
    if (std::string why = read(entries[name], kMaxLevelFileUnpacked, map); !why.empty())
      return fail(why);
    if (std::string why = CheckMap(map, shown + " (" + name + ")", level.strLine.size());
        !why.empty()) {
      // CheckMap was given the file's name for its messages, so `fail` would name the file twice.
      error = why + "; nothing is imported";
      return std::nullopt;
    }
    contents.maps.push_back(std::move(map));
  }
  if (std::string why = read(entries[kPicture], kMaxLevelPictureBytes, contents.picture);
      !why.empty())
    return fail(why);
  // compare stops at the end of a shorter picture, so one of fewer than eight bytes counts as
  // different and does not throw.
  if (contents.picture.compare(0, kPngMagic.size(), kPngMagic) != 0)
    return fail("picture.png is not a PNG picture");
  if (std::string why = read(entries[kSongStem + contents.songExtension], kMaxLevelFileUnpacked,
                             contents.song);
      !why.empty())
    return fail(why);
  // Taken over the unpacked bytes and compared as text, in the form HashText gives.
  if (HashText(HashBytes(contents.song)) != contents.levels.front().songHash)
    return fail("the song is not the one level.json names (its hash differs from \"songHash\")");
  return contents;
}

std::optional<LevelFileContents> ReadLevelFile(const fs::path& file, std::string& error) {
  // A path need not be valid UTF-8, so the messages use a repaired copy while the file is opened
  // by its real path.
  const std::string shown = WithBadBytesReplaced(file.string());
  std::string bytes, why;
  // The limit on the unpacked size also bounds the archive itself, so a larger file is not loaded
  // whole.
  if (!ReadWholeFile(file, kMaxLevelFileUnpacked, bytes, why)) {
    error = shown + ": " + why + "; nothing is imported";
    return std::nullopt;
  }
  return ReadLevelFileBytes(bytes, shown, error);
}

}  // namespace zb
